// The one application object: options, the open documents, the slide list.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "platform/ui/drop.h"
#include "platform/ui/winapp.h"

class CDocTemplate;
class CFileDialog;
class CMiravelDoc;
struct OpenDialogTexts;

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
  // The command line's picture starts decoding while Qt reaches the window
  // system (InitInstance keeps the load if the display was guessed right).
  void BeginBeforeWindowSystem() override;
  int ExitInstance() override;

  // Every open goes through here: "Replace Current Window", the cleaning of
  // the path, a minimized main window restored, then the platform's open.
  CDocument* OpenDocumentFile(LPCSTR path) override;
  // What a start names (its arguments, or a second start's paths): one
  // picture opens as above; several, or a folder, open as a drop of the
  // pictures would. Failures also go to standard error.
  void OpenNamedPaths(const std::vector<std::string>& arguments);
  void OnShellOpenRequest(const std::string& path) override;
  OpenRequestOutcome OnShellOpenRequests(const std::vector<std::string>& paths) override;
  // The picture of the folder at hand that a step gives.
  enum FolderStep { stepNext, stepPrevious, stepFirst, stepLast };
  // Puts the picture `step` gives from the one `doc` shows into a window in
  // place of doc's, as "Replace Current Window" would: a picture that
  // cannot be read is skipped, its error in the status bar. The new
  // document walks on in full screen when `fullScreen`. The document that
  // now shows the picture, or null when nothing else opened.
  CMiravelDoc* OpenFolderPicture(CMiravelDoc* doc, FolderStep step, BOOL fullScreen, BOOL restoreMainFrame);
  // The slide-show pseudo-name never enters the recent-file list.
  void AddToRecentFileList(const std::string& path) override;
  // The dropped paths replace or extend the slide list; then "A List" opens.
  void OpenDropAsSlideShow(HDROP drop);
  // The desktop entry and the default applications of the picture types.
  void RegisterDocumentTypes();

  // Commands.
  void OnAppAbout();
  // Version 4 and later: the standard Open; earlier: PromptForOpen, and
  // "Dlg error N." when the dialog failed.
  void OnFileOpen();
  // The slide-show dialog; when it replaced the slide list, "A List" opens.
  void OnFileSlideShow();
  // The properties sheet: the twelve user options, changed in memory on OK.
  void OnOptionsProperties();

  // The Open and slide-show prompts (open_prompts.cpp). PromptForOpen: the
  // program's Open dialog, TRUE on OK; fileName gets the buffer's text.
  BOOL PromptForOpen(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog, CDocTemplate* pTemplate);
  // TRUE when the user accepted a slide list, which then replaced m_slideList.
  BOOL PromptForSlideShow(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                          CDocTemplate* pTemplate);
  // The template's filter pair, counted in the dialog; with defaultExt, also
  // the dialog's default extension and selected filter.
  void AppendTemplateFilter(std::string& filter, CFileDialog& dialog, CDocTemplate* pTemplate, std::string* defaultExt);
  // The BMP, GIF, JPEG, PCD and all-files pairs, counted in the dialog.
  void AppendImageFilters(std::string& filter, CFileDialog& dialog);

  static constexpr const char kSlideShowPath[] = "A List";

  AppOptions m_options;
  std::list<CMiravelDoc*> m_documentList;  // not owning, creation order
  std::list<std::string> m_slideList;
  int m_nWinVersion = 0;
  // Above 0 while a start's paths open: failures also go to standard error,
  // and what opened is counted for the start that handed them over.
  int m_nReportingToStandardError = 0;
  OpenRequestOutcome m_startOutcome;
  int m_nStartOpened = 0;

 private:
  void BindCommands();
  // A path a start named that did not open: standard error and the outcome.
  void ReportStartFailure(const std::string& path, const std::string& reason);
  // What both prompts set up alike: the title, the caller's flags less
  // OFN_EXPLORER, the filters (the template's or every template's, then the
  // picture filters) and the 300-character name buffer, all kept in `texts`.
  void PrepareOpenDialog(CFileDialog& dialog, OpenDialogTexts& texts, UINT titleId, DWORD flags,
                         CDocTemplate* pTemplate);
};

// The current application as CMiravelApp (AfxGetApp, cast).
CMiravelApp* GetMiravelApp();
