// The class library's application object: the message loop on QApplication,
// the current-application accessor, the profile store, the recent-file list,
// the document templates, the standard File commands, the shell's open
// requests and the start-up entry point.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/document.h"
#include "platform/ui/open_request.h"

class CWnd;
class CDocTemplate;
class CRecentFileList;

class CWinApp : public CCmdTarget {
 public:
  // Binds the standard commands: Exit (57665), the recent-file entries
  // (57616 to 57619) with their update (the list in the File menu).
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  // Work that needs no window system, begun before Qt reaches it, on the
  // display model it will most likely find (AfxWinMain checks that once Qt
  // is up; InitInstance redoes what was begun for another). Message boxes
  // asked for meanwhile wait for the window system. The default does
  // nothing.
  virtual void BeginBeforeWindowSystem() {}
  // Base: writes the recent-file list; returns the exit code of the loop.
  virtual int ExitInstance();
  // The message loop: runs until the main window is gone (QApplication).
  virtual int Run();
  // TRUE while Run's loop runs: only then does the main window's end stop
  // it (an exit with no loop running would end every later modal loop at
  // once).
  BOOL IsRunning() const { return m_bRunning; }
  // Idle time: updates the main frame's toolbar. TRUE for more idle work.
  virtual BOOL OnIdle(LONG count);

  // ---- Documents ---------------------------------------------------------------
  void AddDocTemplate(CDocTemplate* pTemplate);  // owned from now on
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& position) const;
  // Makes the path absolute; an open document with that path (compared
  // exactly) has its first window activated and is returned; otherwise the
  // first template opens it. Null when the open failed.
  virtual CDocument* OpenDocumentFile(LPCSTR path);
  void CloseAllDocuments(BOOL endSession);
  BOOL SaveAllModified();

  // ---- Recent files ------------------------------------------------------------------
  // Reads the list of `maxMRU` entries (and the other standard settings).
  void LoadStdProfileSettings(UINT maxMRU = 4);
  void SaveStdProfileSettings();
  // Base: adds the path to the list (no-op when there is none).
  virtual void AddToRecentFileList(const std::string& path);
  CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
  // The recent-file command: opens entry id - 57616; an entry that does not
  // open leaves the list.
  virtual BOOL OnOpenRecentFile(UINT id);

  // ---- Standard commands ---------------------------------------------------------------
  // The standard Open: the file dialog with every template's filter and
  // "All Files (*.*)", then OpenDocumentFile with the chosen path.
  void OnFileOpen();
  // The standard file dialog (title from string titleId); TRUE on OK with
  // the chosen path in fileName.
  virtual BOOL DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                CDocTemplate* pTemplate);
  void OnAppExit();  // closes the main window
  BOOL Enable3dControls() { return TRUE; }

  // ---- Shell ---------------------------------------------------------------------------
  // From now on a second `miravel PATH` of this user hands PATH to this
  // instance, which opens it through OpenDocumentFile and raises its window.
  void EnableShellOpen();
  // Called for each open request from the shell (UI thread).
  virtual void OnShellOpenRequest(const std::string& path);
  // Every request (one path or several): the base opens each path in turn
  // through OnShellOpenRequest. What it made of them goes back to the start
  // that sent them.
  virtual OpenRequestOutcome OnShellOpenRequests(const std::vector<std::string>& paths);
  // Brings the main window up and to the front (restored if minimized).
  void RaiseMainWindow();

  // ---- Messages --------------------------------------------------------------------------
  // The application's message box (the application's title as caption).
  virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT idPrompt);

  // ---- Profile store -----------------------------------------------------------------
  // Names the store: $XDG_CONFIG_HOME/<key>/<m_pszProfileName>.ini.
  void SetRegistryKey(const char* key);
  UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
  std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
  BOOL WriteProfileInt(const char* section, const char* entry, int value);
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);
  // Removes a value (value null) from the store.
  BOOL DeleteProfileValue(const char* section, const char* entry);

  CWnd* GetMainWnd() const { return m_pMainWnd; }

  std::string m_pszAppName;      // the application's title
  std::string m_pszProfileName;  // defaults to the title
  std::string m_pszRegistryKey;
  ProfileStore m_profile;
  CWnd* m_pMainWnd = nullptr;  // not owned: the frame deletes itself
  // The program's arguments joined by single spaces (see AfxWinMain).
  std::string m_lpCmdLine;
  // The program's arguments, each one path.
  std::vector<std::string> m_arguments;
  int m_nCmdShow = 1;  // SW_SHOWNORMAL; the program chooses its own

  // The commands the application itself takes (its place at the end of the route).
  BOOL OnCmdMsg(UINT id, CCmdUI* pCmdUI) override;

 protected:
  std::list<std::unique_ptr<CDocTemplate>> m_templateList;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  std::unique_ptr<OpenRequestServer> m_pOpenServer;

 private:
  BOOL m_bRunning = FALSE;
};

// The one application object, or null before it is constructed.
CWinApp* AfxGetApp();

// The start-up: makes the QApplication, keeps the arguments (m_arguments,
// and joined in m_lpCmdLine), installs the Qt message box, and — when paths
// are given and another instance of this user is running — hands them to
// it and ends (exit code 0, or 1 when it could open none of them, each
// failure on standard error). Otherwise InitApplication, InitInstance, Run
// and ExitInstance; returns the exit code.
int AfxWinMain(int argc, char** argv);

// The arguments joined by single spaces (what the shell split is put back).
std::string JoinCommandLine(int argc, char** argv);
