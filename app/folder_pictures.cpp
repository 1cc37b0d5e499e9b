// Folder order and the expansion of folders into their pictures.
#include "app/folder_pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "readers/formats.h"
#include "platform/kernel/kernel.h"

namespace {

// Puts picture names in natural order and builds the folder list, the neighbour steps and the
// expansion of arguments on it. PicturesInFolder reads the directory afresh on every call and
// keeps no state, so a step sees files added or removed since the last one. NeighbourPicture
// searches that list by the comparison that sorted it, and the two must stay the same.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
int Folded(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Compares the digit runs at a[i..] and b[j..] as numbers and moves past
// them: <0, 0 or >0. Equal numbers with more leading zeros come after.
int CompareNumbers(const std::string& a, size_t& i, const std::string& b, size_t& j, int& zeros) {
  const size_t startA = i, startB = j;
  while (i < a.size() && a[i] == '0') ++i;
  while (j < b.size() && b[j] == '0') ++j;
  // Leading zeros are skipped, so a run of zeros alone has length 0 and counts as the smallest
  // number.
  const size_t digitsA = i, digitsB = j;
  while (i < a.size() && IsDigit(a[i])) ++i;
  while (j < b.size() && IsDigit(b[j])) ++j;
  const size_t lengthA = i - digitsA, lengthB = j - digitsB;
  // Without leading zeros the longer run is the larger number: "2" against "10" gives lengths 1
  // and 2, hence -1. Nothing is converted to an integer, so a run of any length cannot overflow.
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  const int digits = a.compare(digitsA, lengthA, b, digitsB, lengthB);
  if (digits != 0) return digits;
  // Only the first difference in zeros is kept, as a tie-break for the end: "img01" against "img1"
  // gives 1 - 0 = 1, so "img01" sorts later.
  if (zeros == 0) zeros = static_cast<int>(digitsA - startA) - static_cast<int>(digitsB - startB);
  return 0;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// The table of formats decides, by the name alone (not the folders above it).
bool IsPictureName(const std::string& path) { return ChooseReader(FileName(path)) != ReaderChoice::None; }

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  int zeros = 0, letterCase = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      if (const int order = CompareNumbers(a, i, b, j, zeros); order != 0) return order < 0;
      // CompareNumbers has already moved both indexes past their runs.
      continue;
    }
    if (Folded(a[i]) != Folded(b[j])) return Folded(a[i]) < Folded(b[j]);
    if (letterCase == 0 && a[i] != b[j])
      letterCase = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  // One name ran out first, and the shorter one sorts before the longer. This outranks the zeros
  // and the letter case noted on the way.
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  if (zeros != 0) return zeros < 0;
  if (letterCase != 0) return letterCase < 0;
  return a < b;
}

std::vector<std::string> PicturesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // A separate error code, so that one entry whose type cannot be read is passed over without
    // ending the loop through ec.
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (IsPictureName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  const std::string base = AbsolutePath(folder);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back((std::filesystem::path(base) / name).string());
  return paths;
}

std::string NeighbourPicture(const std::string& path, int step) {
  const std::string absolute = AbsolutePath(path);
  const std::vector<std::string> pictures = PicturesInFolder(std::filesystem::path(absolute).parent_path().string());
  if (pictures.empty()) return "";
  const std::string name = FileName(absolute);
  const auto byName = [](const std::string& picture, const std::string& key) {
    return NaturalLess(FileName(picture), key);
  };
  // The binary search works on names alone, which is enough since all the paths share one folder.
  const auto at = std::lower_bound(pictures.begin(), pictures.end(), name, byName);
  const auto count = static_cast<long>(pictures.size());
  long index = at - pictures.begin();
  // A name that is gone stands just before the picture after it.
  const bool present = at != pictures.end() && *at == absolute;
  // If the missing name would stand at index 1, a step of 1 goes 1 - 1 + 1 = 1, the picture after
  // it; a step of -1 needs no correction and gives 0.
  if (!present && step > 0) --index;
  // The remainder of a negative number is negative in C++, hence the second round: index 0, step
  // -1, count 3 gives -1, then 2.
  index = ((index + step) % count + count) % count;
  return pictures[static_cast<size_t>(index)];
}

std::string EndPicture(const std::string& path, bool last) {
  const std::vector<std::string> pictures =
      PicturesInFolder(std::filesystem::path(AbsolutePath(path)).parent_path().string());
  if (pictures.empty()) return "";
  return last ? pictures.back() : pictures.front();
}

std::vector<std::string> ExpandPicturePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> expanded;
  for (const std::string& received : paths) {
    const std::string path = PathToOpen(received);
    if (path.empty()) continue;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      const std::vector<std::string> pictures = PicturesInFolder(path);
      expanded.insert(expanded.end(), pictures.begin(), pictures.end());
    } else {
      // Existence is not checked here, so a missing file stays in the list and its own open can
      // report it.
      expanded.push_back(AbsolutePath(path));
    }
  }
  return expanded;
}

bool OpensAsOnePicture(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return false;
  std::error_code ec;
  // A path that does not exist is no directory either, so it counts as one picture.
  return !std::filesystem::is_directory(PathToOpen(arguments.front()), ec);
}

std::string OpenFailureReason(const std::string& path) {
  std::error_code ec;
  // Asked first because a directory can be opened read-only without an error.
  if (std::filesystem::is_directory(path, ec)) return std::make_error_code(std::errc::is_a_directory).message();
  // O_NONBLOCK keeps a named pipe without a writer from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::generic_category().message(errno);
  ::close(fd);
  return "";
}
