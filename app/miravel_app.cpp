// The application object's record and its options store: the options are
// loaded once at start-up and written once, at exit, in the "Defaults"
// section of the user's profile store.
#include "app/miravel_app.h"

#include <type_traits>

#include "app/option_table.h"

namespace {
constexpr const char kSection[] = "Defaults";
constexpr DWORD kDirectoryBufferSize = 256;
}  // namespace

CMiravelApp::CMiravelApp() : CWinApp("Miravel") {
  SetMessageBoxTitle(m_strAppName);
  SetCurrentOptions(&m_options);
}

CMiravelApp::~CMiravelApp() {
  if (&CurrentOptions() == &m_options) SetCurrentOptions(nullptr);
}

void CMiravelApp::LoadOptions(std::string& startDirectory) {
  startDirectory = GetProfileString(kSection, "DD");
  // A missing value gives the default; nothing is range-checked.
  ForEachOption(
      [this](const OptionRow& row, auto& field) {
        field = static_cast<std::remove_cvref_t<decltype(field)>>(GetProfileInt(kSection, row.key, row.defaultValue));
      },
      m_options);
}

void CMiravelApp::SaveOptions() {
  // A directory too long for the buffer is stored as none rather than cut
  // short, so the next start never changes to a wrong folder.
  char directory[kDirectoryBufferSize] = "";
  const DWORD length = GetCurrentDirectoryA(kDirectoryBufferSize, directory);
  if (length == 0 || length >= kDirectoryBufferSize) directory[0] = '\0';

  ForEachOption(
      [this](const OptionRow& row, const auto& value) { WriteProfileInt(kSection, row.key, static_cast<int>(value)); },
      m_options);
  WriteProfileString(kSection, "DD", directory);
}

CMiravelApp* GetMiravelApp() { return dynamic_cast<CMiravelApp*>(AfxGetApp()); }
