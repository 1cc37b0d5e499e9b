// The class library's application object: the profile store and the
// current-application accessor (more of the class library joins it).
#pragma once

#include <string>

#include "platform/kernel/kernel.h"

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }

  // The recent-file list (the shell's application class fills it in).
  virtual void AddToRecentFileList(const std::string& path) { (void)path; }

  // Names the store: $XDG_CONFIG_HOME/<key>/<m_pszProfileName>.ini.
  void SetRegistryKey(const char* key);

  UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
  std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);

  std::string m_pszAppName;      // the application's title
  std::string m_pszProfileName;  // defaults to the title
  std::string m_pszRegistryKey;
  ProfileStore m_profile;
};

// The one application object, or null before it is constructed.
CWinApp* AfxGetApp();
