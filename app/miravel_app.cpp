// The application object's record and its options store: the options are
// loaded once at start-up and written once, at exit, in the "Defaults"
// section of the user's profile store.
#include "app/miravel_app.h"

#include "app/more_options.h"

namespace {
// Registers the application's own options record for the rest of the program and moves it to and
// from the profile store. LoadOptions runs before the window system starts when one picture is
// named, and again in InitInstance, each time after SetRegistryKey. SaveOptions runs from
// ExitInstance. Both use the same keys, so a key changed in one must change in the other or its
// value is lost between runs.
constexpr const char kSection[] = "Defaults";
constexpr DWORD kDirectoryBufferSize = 256;
}  // namespace

CMiravelApp::CMiravelApp() : CWinApp("Miravel") {
  SetMessageBoxTitle(m_pszAppName);
  // m_options is already constructed here, so readers find the table's defaults even before
  // LoadOptions has run.
  SetCurrentOptions(&m_options);
}

CMiravelApp::~CMiravelApp() {
  // Withdraws the record only while it is still the registered one; afterwards CurrentOptions
  // falls back to its own defaults instead of a destroyed object.
  if (&CurrentOptions() == &m_options) SetCurrentOptions(nullptr);
}

void CMiravelApp::LoadOptions(std::string& startDirectory) {
  startDirectory = GetProfileString(kSection, "DD");

  // A missing value keeps the construction default; nothing is range-checked.
  m_options.m_nRenderMode = static_cast<int>(GetProfileInt(kSection, "SM", m_options.m_nRenderMode));
  m_options.m_nBrowseSeconds = GetProfileInt(kSection, "BT", static_cast<int>(m_options.m_nBrowseSeconds));
  m_options.m_nDropAction = static_cast<int>(GetProfileInt(kSection, "DM", m_options.m_nDropAction));
  m_options.m_bAddToList = static_cast<BOOL>(GetProfileInt(kSection, "DA", m_options.m_bAddToList));
  m_options.m_bUseConfigFiles = static_cast<BOOL>(GetProfileInt(kSection, "UC", m_options.m_bUseConfigFiles));
  m_options.m_nOpenAction = static_cast<int>(GetProfileInt(kSection, "OM", m_options.m_nOpenAction));
  m_options.m_nCycleMode = static_cast<int>(GetProfileInt(kSection, "CC", m_options.m_nCycleMode));
  m_options.m_bOneForOne = static_cast<BOOL>(GetProfileInt(kSection, "M1", m_options.m_bOneForOne));
  m_options.m_nDctMethod = static_cast<int>(GetProfileInt(kSection, "JM", m_options.m_nDctMethod));
  m_options.m_bTwoPassQuantize = static_cast<BOOL>(GetProfileInt(kSection, "JQ", m_options.m_bTwoPassQuantize));
  m_options.m_bDither = static_cast<BOOL>(GetProfileInt(kSection, "JD", m_options.m_bDither));
  m_options.m_nUpsampling = static_cast<int>(GetProfileInt(kSection, "JU", m_options.m_nUpsampling));

  // Unlike the options above, the show state and the rectangle fall back to fixed values, not to
  // what the record holds.
  m_options.m_nShowState = static_cast<int>(GetProfileInt(kSection, "SS", kShowNormal));

  m_options.m_rcWindow.left = static_cast<LONG>(GetProfileInt(kSection, "PL", 0));
  // A right edge of 0 means no stored placement, and InitInstance then leaves the frame where it
  // was made.
  m_options.m_rcWindow.right = static_cast<LONG>(GetProfileInt(kSection, "PR", 0));
  m_options.m_rcWindow.top = static_cast<LONG>(GetProfileInt(kSection, "PT", 0));
  m_options.m_rcWindow.bottom = static_cast<LONG>(GetProfileInt(kSection, "PB", 0));

  // Each row pairs a key with a pointer to a BOOL member, so a new row is loaded here and saved
  // below without further code.
  for (const MoreOption& option : kMoreOptions) {
    m_options.*option.value = static_cast<BOOL>(GetProfileInt(kSection, option.key, m_options.*option.value));
  }
}

void CMiravelApp::SaveOptions() {
  // A directory too long for the buffer is stored as none rather than cut
  // short, so the next start never changes to a wrong folder.
  char directory[kDirectoryBufferSize] = "";
  // The call returns 0 on failure and, when the buffer is too small, the size it needs with the
  // terminator. A path of 255 characters returns 255 and is kept; one of 256 returns 257 and is
  // dropped.
  const DWORD length = GetCurrentDirectoryA(kDirectoryBufferSize, directory);
  if (length == 0 || length >= kDirectoryBufferSize) directory[0] = '\0';

  WriteProfileInt(kSection, "SM", m_options.m_nRenderMode);
  WriteProfileInt(kSection, "BT", static_cast<int>(m_options.m_nBrowseSeconds));
  WriteProfileInt(kSection, "DM", m_options.m_nDropAction);
  WriteProfileInt(kSection, "DA", m_options.m_bAddToList);
  WriteProfileInt(kSection, "UC", m_options.m_bUseConfigFiles);
  WriteProfileInt(kSection, "OM", m_options.m_nOpenAction);
  WriteProfileInt(kSection, "CC", m_options.m_nCycleMode);
  WriteProfileInt(kSection, "M1", m_options.m_bOneForOne);
  WriteProfileInt(kSection, "JM", m_options.m_nDctMethod);
  WriteProfileInt(kSection, "JQ", m_options.m_bTwoPassQuantize);
  WriteProfileInt(kSection, "JD", m_options.m_bDither);
  WriteProfileInt(kSection, "JU", m_options.m_nUpsampling);
  WriteProfileInt(kSection, "SS", m_options.m_nShowState);
  WriteProfileInt(kSection, "PL", m_options.m_rcWindow.left);
  WriteProfileInt(kSection, "PR", m_options.m_rcWindow.right);
  WriteProfileInt(kSection, "PT", m_options.m_rcWindow.top);
  WriteProfileInt(kSection, "PB", m_options.m_rcWindow.bottom);
  for (const MoreOption& option : kMoreOptions) WriteProfileInt(kSection, option.key, m_options.*option.value);

  // InitInstance changes to this directory only after the command line's paths have opened.
  WriteProfileString(kSection, "DD", directory);
}

// Null when there is no application object or it is of another class.
CMiravelApp* GetMiravelApp() { return dynamic_cast<CMiravelApp*>(AfxGetApp()); }
