// The application's commands and the road every open takes: About, the
// recent-file list's filter, drops that become a slide show.
#include <algorithm>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "app/about_dialog.h"
#include "app/folder_pictures.h"
#include "app/miravel_app.h"
#include "app/open_rules.h"
#include "document/load_thread.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/frame_wnd.h"
#include "platform/ui/view.h"
#include "res/resource.h"

namespace {

constexpr UINT kDragQueryCount = 0xFFFFFFFF;
constexpr const char* kNoPicturesText = "No pictures to open";

// The document of the active picture window, or null when none is active.
CMiravelDoc* ActivePictureDocument(CWnd* mainWnd) {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(mainWnd);
  CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
  return child ? dynamic_cast<CMiravelDoc*>(child->GetActiveDocument()) : nullptr;
}

// The path of the picture a document shows now, as the document keeps it.
std::string ShownPicturePath(const CMiravelDoc* doc) {
  return doc->m_pImage ? doc->m_pImage->m_strPath : doc->GetPathName();
}

// Whether `doc` is still one of the open documents (an open's boxes run
// loops in which windows may close).
bool IsOpenDocument(const std::list<CMiravelDoc*>& documents, const CMiravelDoc* doc) {
  return std::find(documents.begin(), documents.end(), doc) != documents.end();
}

}  // namespace

void CMiravelApp::BindCommands() {
  AddCommandHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
  AddCommandHandler(ID_FILE_OPEN, [this] { OnFileOpen(); });
  AddCommandHandler(ID_FILE_SLIDESHOW, [this] { OnFileSlideShow(); });
  AddCommandHandler(ID_OPTIONS_PROPERTIES, [this] { OnOptionsProperties(); });
}

CDocument* CMiravelApp::OpenDocumentFile(LPCSTR path) {
  const std::string received = path ? path : "";

  // "Replace Current Window": the window active now is the one replaced,
  // unless this open shows the very file it shows (that only activates).
  CMiravelDoc* replaced = nullptr;
  if (m_options.m_nOpenAction == kOpenReplaceCurrent) {
    CMiravelDoc* active = ActivePictureDocument(m_pMainWnd);
    if (active && IsDifferentPicture(received, ShownPicturePath(active))) replaced = active;
  }

  const std::string cleaned = PathToOpen(received);

  if (m_pMainWnd) {
    if (m_pMainWnd->IsIconic())
      m_pMainWnd->ShowWindow(m_options.m_nShowState == kShowMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    m_pMainWnd->BringWindowToTop();
  }

  CDocument* opened = CWinApp::OpenDocumentFile(cleaned.c_str());
  // The old window goes only once the new picture has opened, and after
  // this open is over; a failed open leaves it as it was. (A box of the
  // failure runs its own loop, which would have served a close posted first.)
  if (opened && replaced && opened != replaced && IsOpenDocument(m_documentList, replaced)) {
    for (CView* view : replaced->GetViews()) view->PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
  }
  if (m_nReportingToStandardError > 0) {
    if (!opened) {
      const std::string reason = OpenFailureReason(cleaned);
      ReportStartFailure(cleaned, reason.empty() ? CDocument::kFailedToOpenText : reason);
    } else if (!IsSlideShowName(cleaned) && ChooseReader(cleaned) == ReaderChoice::None) {
      // Its window reports it too, once the load has failed.
      ReportStartFailure(cleaned, kUnsupportedFileTypeText);
    } else {
      ++m_nStartOpened;
      if (auto* doc = dynamic_cast<CMiravelDoc*>(opened)) doc->m_bReportsToStandardError = TRUE;
    }
  }
  return opened;
}

void CMiravelApp::ReportStartFailure(const std::string& path, const std::string& reason) {
  ReportToStandardError(path, reason);
  m_startOutcome.failures.push_back(path + ": " + reason);
}

void CMiravelApp::OpenNamedPaths(const std::vector<std::string>& arguments) {
  ++m_nReportingToStandardError;
  if (OpensAsOnePicture(arguments)) {
    OpenDocumentFile(arguments.front().c_str());
  } else if (const std::vector<std::string> pictures = ExpandPicturePaths(arguments); !pictures.empty()) {
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(CreateDrop(pictures)), 0);
  } else {
    for (const std::string& argument : arguments) ReportStartFailure(PathToOpen(argument), kNoPicturesText);
    AfxMessageBox(CDocument::kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
  }
  --m_nReportingToStandardError;
}

void CMiravelApp::OnShellOpenRequest(const std::string& path) { OnShellOpenRequests({path}); }

OpenRequestOutcome CMiravelApp::OnShellOpenRequests(const std::vector<std::string>& paths) {
  m_startOutcome = OpenRequestOutcome{};
  m_nStartOpened = 0;
  OpenNamedPaths(paths);
  RaiseMainWindow();
  m_startOutcome.anyOpened = m_nStartOpened > 0;
  return std::exchange(m_startOutcome, OpenRequestOutcome{});
}

void CMiravelApp::AddToRecentFileList(const std::string& path) {
  if (IsSlideShowName(path)) return;
  CWinApp::AddToRecentFileList(path);
}

void CMiravelApp::OpenDropAsSlideShow(HDROP drop) {
  if (!m_options.m_bAddToList) m_slideList.clear();

  // Each path whole, however long: a path cut at a fixed length would name
  // another file or none.
  const UINT count = DragQueryFileA(drop, kDragQueryCount, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::vector<char> buffer(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
    DragQueryFileA(drop, i, buffer.data(), static_cast<UINT>(buffer.size()));
    m_slideList.emplace_back(buffer.data());
  }
  DragFinish(drop);

  OpenDocumentFile(kSlideShowPath);
}

void CMiravelApp::OnAppAbout() {
  CAboutDialog about;
  about.DoModal();
}
