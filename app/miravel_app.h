// The one application object: options, the open documents, the slide list.
#pragma once

#include <list>
#include <string>

#include "app/app_options.h"
#include "platform/ui/drop.h"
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

  // Start-up and shutdown, in the order the platform calls them.
  BOOL InitApplication() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

  // Every open goes through here: "Replace Current Window", the cleaning of
  // the path, a minimized main window restored, then the platform's open.
  CDocument* OpenDocumentFile(LPCSTR path) override;
  // The slide-show pseudo-name never enters the recent-file list.
  void AddToRecentFileList(const std::string& path) override;
  // The dropped paths replace or extend the slide list; then "A List" opens.
  void OpenDropAsSlideShow(HDROP drop);
  // The desktop entry and the default applications of the picture types.
  void RegisterDocumentTypes();

  // Commands.
  void OnAppAbout();
  void OnFileOpen();
  // The properties sheet: the twelve user options, changed in memory on OK.
  void OnOptionsProperties();

  AppOptions m_options;
  std::list<CMiravelDoc*> m_documentList;  // not owning, creation order
  std::list<std::string> m_slideList;
  int m_nWinVersion = 0;

 private:
  void BindCommands();
};

// The current application as CMiravelApp (AfxGetApp, cast).
CMiravelApp* GetMiravelApp();
