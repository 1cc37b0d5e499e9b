// Start-up and opening decisions without windows.
#include "app/open_rules.h"

#include <cstdio>
#include <string_view>

#include "app/app_options.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

int ChooseShowCommand(bool commandLineEmpty, int showState) {
  if (commandLineEmpty) {
    if (showState == kShowMinimized) return SW_MINIMIZE;
    if (showState == kShowMaximized) return SW_SHOWMAXIMIZED;
    return SW_SHOWNORMAL;
  }
  // A stored value outside 0 to 2 ends up maximized here, whereas the branch above shows it
  // normally.
  return (showState == kShowMinimized || showState == kShowNormal) ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED;
}

bool IsSlideShowName(const std::string& path) {
  std::string lower = path;
  CharLower(lower);
  constexpr std::string_view kSuffix = "a list";
  // The size test comes first because the subtraction would wrap on a shorter path. Only the
  // ending counts, so "Data List" matches as well.
  return lower.size() >= kSuffix.size() && lower.compare(lower.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool IsDifferentPicture(const std::string& requested, const std::string& shown) {
  return AbsolutePath(PathToOpen(requested)) != AbsolutePath(shown);
}

// For ".jpg;*.gif" the first pass takes ".jpg" and leaves "*.gif"; the second starts at the dot,
// takes ".gif" and leaves nothing. Text before a dot is skipped, and a rest without a dot ends the
// loop.
std::vector<std::string> SplitFilterExtensions(const std::string& field) {
  std::vector<std::string> extensions;
  std::string rest = field;
  while (!rest.empty()) {
    const auto dot = rest.find('.');
    if (dot == std::string::npos) break;
    const auto end = rest.find(';', dot);
    extensions.push_back(rest.substr(dot, end == std::string::npos ? std::string::npos : end - dot));
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  }
  return extensions;
}

void ReportToStandardError(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "miravel: %s: %s\n", path.c_str(), reason.c_str());
  std::fflush(stderr);
}
