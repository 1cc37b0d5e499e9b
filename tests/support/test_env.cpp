// Shared test helpers (see test_env.h).
#include "tests/support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {
// Marks a variable that was not set, so that the destructor can tell it from one set to an empty
// string.
constexpr const char* kUnset = "\x01";
// The system-wide folders too, so the machine's own defaults and installed
// entries never reach a test.
const char* const kVars[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                             "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
}  // namespace

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "miravel-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real folder name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_root = tmpl;
  std::filesystem::create_directories(ConfigHome());
  std::filesystem::create_directories(DataHome());
  std::filesystem::create_directories(RuntimeDir());
  // The XDG base directory rules want the runtime folder open to its owner only.
  std::filesystem::permissions(RuntimeDir(), std::filesystem::perms::owner_all);
  std::filesystem::create_directories(ConfigDirs());
  std::filesystem::create_directories(DataDirs());
  // The entries match kVars by index, so both lists must change together. The last one leaves
  // XDG_CURRENT_DESKTOP set but empty.
  const std::filesystem::path dirs[] = {ConfigHome(), DataHome(), RuntimeDir(), ConfigDirs(), DataDirs(), ""};
  for (int i = 0; i < 6; ++i) {
    const char* old = std::getenv(kVars[i]);
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    m_saved.emplace_back(kVars[i], old ? old : kUnset);
    setenv(kVars[i], dirs[i].c_str(), 1);
  }
}

TempHome::~TempHome() {
  for (const auto& [name, value] : m_saved) {
    if (value == kUnset)
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
}

std::string TempHome::WriteFile(const std::string& name, const std::string& bytes) const {
  const auto path = m_root / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : m_answer(answer) {
  // The handler captures this, so the recorder must outlive its installation. Nested recorders
  // must end in reverse order for each to put back the right handler.
  m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(request);
    return m_answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(m_previous); }

std::vector<MessageBoxRequest> MessageBoxRecorder::Boxes() const {
  // Returns a copy made under the lock, so a box arriving later cannot disturb the caller's list.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

std::vector<std::string> MessageBoxRecorder::Texts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> texts;
  for (const auto& box : m_boxes) texts.push_back(box.text);
  return texts;
}

void MessageBoxRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.clear();
}

ManualClock::ManualClock(DWORD start) : m_now(start) {
  // The source reads m_now at each call, so Set and Advance take effect at once.
  SetTickCountSource([this] { return m_now; });
}

// Installs an empty source rather than an earlier one, so clocks do not nest as the recorders do.
ManualClock::~ManualClock() { SetTickCountSource({}); }

}  // namespace testing_support
