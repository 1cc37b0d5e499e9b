// The application object's profile store and the accessor.
#include "platform/ui/winapp.h"

#include "platform/ui/doc_template.h"
#include "platform/ui/open_request.h"
#include "platform/ui/recent_file_list.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") {
  m_pszProfileName = m_pszAppName;
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetRegistryKey(const char* key) {
  m_pszRegistryKey = key ? key : "";
  m_profile.Open(m_pszRegistryKey, m_pszProfileName);
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
  return static_cast<UINT>(m_profile.GetInt(section, entry, defaultValue));
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) {
  return m_profile.GetString(section, entry, defaultValue ? defaultValue : "");
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
  return m_profile.WriteInt(section, entry, value) ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
  return m_profile.WriteString(section, entry, value ? value : "") ? TRUE : FALSE;
}
