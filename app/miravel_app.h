// The one application object: options, the open documents, the slide list.
#pragma once

#include <list>
#include <string>

#include "app/app_options.h"
#include "platform/ui/winapp.h"

class CMiravelDoc;

class CMiravelApp : public CWinApp {
 public:
  CMiravelApp();
  ~CMiravelApp() override;

  // Fills m_options from the store; startDirectory gets "DD" (or "").
  void LoadOptions(std::string& startDirectory);
  // Writes m_options and the current directory to the store.
  void SaveOptions();

  AppOptions m_options;
  std::list<CMiravelDoc*> m_documentList;  // not owning, creation order
  std::list<std::string> m_slideList;
  int m_nWinVersion = 0;
};

// The current application as CMiravelApp (AfxGetApp, cast).
CMiravelApp* GetMiravelApp();
