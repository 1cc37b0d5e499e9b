// The application object: profile store, templates, documents, recent
// files, the standard commands, shell opens, the message loop and start-up.
#include "platform/ui/winapp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/gdi/surface_dc.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/end_signals.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/frame_wnd.h"
#include "platform/ui/message_box_qt.h"
#include "platform/ui/open_request.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"

namespace {

CWinApp* g_app = nullptr;

constexpr UINT kFileOpen = 57601;
constexpr UINT kFirstRecentFile = 57616;
constexpr UINT kLastRecentFile = 57631;  // room for 16 entries
constexpr UINT kAppExit = 57665;
constexpr UINT kOpenTitle = 61440;
constexpr UINT kAllFilter = 61442;

}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") {
  m_pszProfileName = m_pszAppName;
  g_app = this;
  AddCommandHandler(kAppExit, [this] { OnAppExit(); });
  AddCommandRangeHandler(kFirstRecentFile, kLastRecentFile, [this](UINT id) { OnOpenRecentFile(id); });
  AddUpdateRangeHandler(kFirstRecentFile, kLastRecentFile, [this](CCmdUI* ui) {
    const int index = static_cast<int>(ui->m_nID - kFirstRecentFile);
    ui->Enable(m_pRecentFileList && index < m_pRecentFileList->GetCount());
  });
  (void)kFileOpen;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::OnCmdMsg(UINT id, CCmdUI* pCmdUI) { return DispatchOwnCommand(id, pCmdUI); }

// ---- Profile store --------------------------------------------------------------------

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

BOOL CWinApp::DeleteProfileValue(const char* section, const char* entry) {
  return m_profile.DeleteValue(section, entry) ? TRUE : FALSE;
}

// ---- Templates and documents ------------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  if (!pTemplate) return;
  pTemplate->LoadTemplate();
  m_templateList.emplace_back(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const { return FirstPosition(m_templateList); }

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& position) const {
  const auto* entry = NextAtPosition(m_templateList, position);
  return entry ? entry->get() : nullptr;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR path) {
  if (!path || m_templateList.empty()) return nullptr;
  // Paths name files in their own case: they are compared exactly.
  const std::string full = AbsolutePath(path);
  for (const auto& docTemplate : m_templateList) {
    POSITION position = docTemplate->GetFirstDocPosition();
    while (position) {
      CDocument* doc = docTemplate->GetNextDoc(position);
      if (AbsolutePath(doc->GetPathName()) != full) continue;
      POSITION views = doc->GetFirstViewPosition();
      if (CView* view = doc->GetNextView(views)) {
        if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
      }
      return doc;
    }
  }
  return m_templateList.front()->OpenDocumentFile(full.c_str());
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (const auto& docTemplate : m_templateList) docTemplate->CloseAllDocuments(endSession);
}

BOOL CWinApp::SaveAllModified() { return TRUE; }

// ---- Recent files ---------------------------------------------------------------------------

void CWinApp::LoadStdProfileSettings(UINT maxMRU) {
  m_pRecentFileList = std::make_unique<CRecentFileList>(kFirstRecentFile, "Recent File List", "File%d",
                                                        static_cast<int>(std::min<UINT>(maxMRU, 16)));
  m_pRecentFileList->ReadList(this);
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList(this);
}

void CWinApp::AddToRecentFileList(const std::string& path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return FALSE;
  const int index = static_cast<int>(id - kFirstRecentFile);
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return FALSE;
  const std::string path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path.c_str())) return TRUE;
  // An entry that does not open any more leaves the list.
  const auto& entries = m_pRecentFileList->Entries();
  auto it = std::find(entries.begin(), entries.end(), path);
  if (it != entries.end()) m_pRecentFileList->Remove(static_cast<int>(it - entries.begin()));
  return FALSE;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return 0;
}

// ---- Standard commands ----------------------------------------------------------------------

void CWinApp::OnFileOpen() {
  std::string fileName;
  if (!DoPromptFileName(fileName, kOpenTitle, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
  OpenDocumentFile(fileName.c_str());
}

BOOL CWinApp::DoPromptFileName(std::string& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                               CDocTemplate* pTemplate) {
  CFileDialog dialog(openFileDialog, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | flags, nullptr,
                     GetMainWnd());
  // Every template's filter (name, then "*" and its extension list), then all files.
  std::string filter;
  DWORD count = 0;
  auto append = [&](CDocTemplate* docTemplate) {
    std::string name, ext;
    if (docTemplate->GetDocString(name, CDocTemplate::filterName) &&
        docTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
      filter += name;
      filter += '\0';
      filter += "*" + ext;
      filter += '\0';
      ++count;
    }
  };
  if (pTemplate) {
    append(pTemplate);
  } else {
    for (const auto& docTemplate : m_templateList) append(docTemplate.get());
  }
  std::string allFilter;
  if (!LoadString(kAllFilter, allFilter)) allFilter = "All Files (*.*)";
  filter += allFilter;
  filter += '\0';
  filter += "*.*";
  filter += '\0';
  filter += '\0';
  ++count;
  dialog.m_ofn.lpstrFilter = filter.c_str();
  dialog.m_ofn.nMaxCustFilter = count;
  std::string title;
  if (!LoadString(titleId, title)) title = "Open";
  dialog.m_ofn.lpstrTitle = title.c_str();
  const bool ok = dialog.DoModal() == IDOK;
  if (ok) fileName = dialog.GetPathName();
  return ok ? TRUE : FALSE;
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// ---- Shell ------------------------------------------------------------------------------------

void CWinApp::EnableShellOpen() {
  if (m_pOpenServer) return;
  m_pOpenServer = std::make_unique<OpenRequestServer>();
  const auto serve = [this](const std::vector<std::string>& paths) { return OnShellOpenRequests(paths); };
  if (!m_pOpenServer->StartMany(serve)) m_pOpenServer.reset();
}

OpenRequestOutcome CWinApp::OnShellOpenRequests(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) OnShellOpenRequest(path);
  return OpenRequestOutcome{};
}

void CWinApp::OnShellOpenRequest(const std::string& path) {
  OpenDocumentFile(path.c_str());
  RaiseMainWindow();
}

void CWinApp::RaiseMainWindow() {
  if (m_pMainWnd) {
    if (QWidget* widget = m_pMainWnd->GetWidget()) {
      if (widget->isMinimized()) widget->showNormal();
      widget->raise();
      widget->activateWindow();
    }
  }
}

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT idPrompt) {
  (void)idPrompt;
  return MessageBoxA(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, prompt, m_pszAppName.c_str(), type);
}

// ---- The loop ------------------------------------------------------------------------------------

BOOL CWinApp::OnIdle(LONG count) {
  (void)count;
  // A modal box or dialog runs its own loop, in which the frame's bars keep
  // their states: what the route reaches meanwhile (a window whose open is
  // failing, say) is not what the user works with.
  if (QApplication::activeModalWidget()) return FALSE;
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
  return FALSE;
}

int CWinApp::Run() {
  if (!QCoreApplication::instance() || !m_pMainWnd) return ExitInstance();
  // Idle time: once each time the loop has handled what came and is about to
  // wait, as soon as it does (a finished load enables its commands at once).
  // The idle run itself wakes the loop, so the wait after it starts none.
  QTimer idle;
  idle.setSingleShot(true);
  bool justIdled = false;
  QObject::connect(&idle, &QTimer::timeout, [this, &justIdled] {
    justIdled = true;
    OnIdle(0);
  });
  // The bars are first painted in the states their commands give them,
  // instead of being redrawn when the first idle time comes.
  OnIdle(0);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &idle, [&] {
    if (justIdled) {
      justIdled = false;
      return;
    }
    if (!idle.isActive()) idle.start(0);
  });
  // A logout's SIGTERM (or a SIGHUP) ends the program as File > Exit does.
  const EndSignalWatch endSignals([this] { OnAppExit(); });
  m_bRunning = TRUE;
  QApplication::exec();
  m_bRunning = FALSE;
  return ExitInstance();
}

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  app->m_lpCmdLine = JoinCommandLine(argc, argv);
  app->m_arguments.assign(argv + std::min(argc, 1), argv + argc);
  // A name with blanks given without quotes still names its file, as it
  // always has.
  if (app->m_arguments.size() > 1 && PathFileExistsA(app->m_lpCmdLine.c_str())) app->m_arguments = {app->m_lpCmdLine};
  // Paths for a running instance of this user go there, and this start ends.
  if (!app->m_arguments.empty()) {
    const std::vector<std::string> paths = OpenRequestPathsFromArguments(app->m_arguments);
    OpenRequestOutcome outcome;
    if (!paths.empty() && HandOverOpenRequest(paths, 10000, &outcome)) {
      for (const std::string& failure : outcome.failures) std::fprintf(stderr, "miravel: %s\n", failure.c_str());
      return outcome.anyOpened ? 0 : 1;
    }
  }
  SetMessageBoxTitle(app->m_pszAppName);
  // The display the program draws for: the screen, or the emulated one that
  // MIRAVEL_DISPLAY names ("8" a 256-colour palette display, "16", "24", "32").
  const char* display = std::getenv("MIRAVEL_DISPLAY");
  // Reaching the window system takes Qt some tens of milliseconds; what
  // needs none of it begins meanwhile.
  if (const std::optional<DisplayModel> expected = ExpectedDisplayModel(display ? display : "")) {
    SetDisplayModel(*expected);
    HoldMessageBoxesUntilQt();
    app->BeginBeforeWindowSystem();
  }
  // Every dialog is Qt's own. Else a file dialog, even one told not to be
  // native, builds the desktop's own (GTK's) when it is made, whose threads
  // and bus connections outlive it and hold the exit back.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication qtApp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  SetDisplayModel(ApplyDisplaySetting(DisplayModelFromPrimaryScreen(), display ? display : ""));
  // A change of the system palette repaints through the main frame.
  SetSystemPaletteChangeHandler([] {
    CWinApp* current = AfxGetApp();
    if (current && current->m_pMainWnd) PostMessage(current->m_pMainWnd->m_hWnd, WM_PALETTECHANGED, 0, 0);
  });
  InstallQtMessageBoxHandler();
  int code = 0;
  if (app->InitApplication() && app->InitInstance()) {
    code = app->Run();
  } else {
    code = app->ExitInstance();
    if (code == 0) code = 1;
  }
  // Windows that are left go before the Qt application does.
  if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
  SetSystemPaletteChangeHandler(nullptr);
  return code;
}
