// The application's start-up and shutdown, and the shell registration of
// its document type.
#include <algorithm>
#include <memory>
#include <string>

#include "app/folder_pictures.h"
#include "app/miravel_app.h"
#include "app/open_rules.h"
#include "document/load_thread.h"
#include "document/miravel_doc.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile_write_batch.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/shell_registration.h"
#include "readers/formats.h"
#include "readers/loaders.h"
#include "res/desktop_entry.h"
#include "res/resource.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

namespace {
// Windows 3.51 as major x 256 + minor: from it on the command is quoted.
constexpr int kQuotedCommandVersion = 819;

std::string EscapeFieldCodes(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}
}  // namespace

BOOL CMiravelApp::InitApplication() {
  BuildYccTables();
  const DWORD version = GetVersion();
  m_nWinVersion = (version & 0xFF) * 256 + ((version >> 8) & 0xFF);
  return TRUE;
}

void CMiravelApp::BeginBeforeWindowSystem() {
  if (!OpensAsOnePicture(m_arguments)) return;
  SetRegistryKey("Tarnwick");
  std::string startDirectory;
  LoadOptions(startDirectory);
  const std::string path = AbsolutePath(PathToOpen(m_lpCmdLine));
  // A Photo CD picture is read at the screen's size, which only Qt can tell.
  if (ChooseReader(path) != ReaderChoice::Pcd) CMiravelDoc::StartLoadAhead(path);
}

BOOL CMiravelApp::InitInstance() {
  BindCommands();

  Enable3dControls();
  SetRegistryKey("Tarnwick");
  LoadStdProfileSettings(4);
  std::string startDirectory;
  LoadOptions(startDirectory);
  // The picture named on the command line decodes while the window is made,
  // under the name the open below gives it.
  if (OpensAsOnePicture(m_arguments)) CMiravelDoc::StartLoadAhead(AbsolutePath(PathToOpen(m_lpCmdLine)));

  AddDocTemplate(new CMultiDocTemplate(IDR_MIRAVELTYPE, RUNTIME_CLASS(CMiravelDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CMiravelView)));
  RegisterDocumentTypes();
  EnableShellOpen();

  // The frame's own size and move events while it is made would overwrite
  // the stored placement before it is applied; place it from the values
  // as they were loaded.
  const RECT storedRect = m_options.m_rcWindow;
  const int storedShowState = m_options.m_nShowState;

  // A frame that failed to load stays ours; once loaded it owns itself.
  auto frame = std::make_unique<CMainFrame>();
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    CMiravelDoc::DiscardLoadAhead();
    return FALSE;
  }
  CMainFrame* pMainFrame = frame.release();
  m_pMainWnd = pMainFrame;

  if (storedRect.right != 0) {
    pMainFrame->MoveWindow(storedRect.left, storedRect.top, storedRect.right - storedRect.left,
                           storedRect.bottom - storedRect.top, FALSE);
  }
  m_options.m_nShowState = storedShowState;
  pMainFrame->ShowWindow(ChooseShowCommand(m_lpCmdLine.empty(), storedShowState));
  pMainFrame->UpdateWindow();

  if (!m_arguments.empty()) OpenNamedPaths(m_arguments);
  CMiravelDoc::DiscardLoadAhead();

  pMainFrame->DragAcceptFiles();

  // After the command line, so that a relative path on it is taken from the
  // directory the program was started in.
  if (!startDirectory.empty()) SetCurrentDirectoryA(startDirectory.c_str());
  return TRUE;
}

int CMiravelApp::ExitInstance() {
  const ProfileWriteBatch batch;  // the options and the recent files, one wait for locks
  // A picture decoded ahead for a walk that went no further.
  CMiravelDoc::DiscardLoadAhead();
  SaveOptions();
  m_slideList.clear();
  return CWinApp::ExitInstance();
}

void CMiravelApp::RegisterDocumentTypes() {
  for (POSITION pos = GetFirstDocTemplatePosition(); pos != nullptr;) {
    CDocTemplate* pTemplate = GetNextDocTemplate(pos);
    std::string typeId;
    if (!pTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.empty()) continue;

    std::string command = GetExecutablePath();
    if (m_nWinVersion >= kQuotedCommandVersion) command = QuoteExecArgument(command);

    std::string typeName;
    if (!pTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName) || typeName.empty()) typeName = typeId;

    std::string extensions;
    pTemplate->GetDocString(extensions, CDocTemplate::filterExt);

    DesktopEntry entry = MiravelDesktopEntry();
    entry.name = m_pszAppName;
    entry.genericName = typeName;
    // Each selected file one argument (a running instance takes them over);
    // a "%" of the program's own path must not read as a field code.
    entry.exec = EscapeFieldCodes(command) + " %F";
    for (const std::string& extension : SplitFilterExtensions(extensions)) {
      for (const std::string& mimeType : MimeTypesForExtension(extension)) {
        // Several names of one format share its types.
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), mimeType) == entry.mimeTypes.end())
          entry.mimeTypes.push_back(mimeType);
      }
    }
    // One id everywhere: the entry of an earlier start under its old name goes.
    if (RemoveOwnDesktopEntry(kEarlierDesktopId)) RenameDefaultApplication(kEarlierDesktopId, entry.fileName);
    // An installed entry for this very program serves; one of the user's
    // own under the same id would shadow it.
    if (!FindInstalledDesktopEntry(entry.fileName, GetExecutablePath()).empty()) {
      RemoveOwnDesktopEntry(entry.fileName);
    } else if (!WriteDesktopEntry(entry)) {
      continue;
    }

    // A type that already has its default application keeps it.
    for (const std::string& mimeType : entry.mimeTypes) SetDefaultApplicationIfUnset(mimeType, entry.fileName);
  }
}
