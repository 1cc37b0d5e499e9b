// The document base: path and title, the base open's probe, the base close.
#include "platform/ui/document.h"

#include <unistd.h>

#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"

namespace {

// Keeps a document's path, title and list of views in step with the frames that show them, and
// handles opening and closing. Changes to the view list pass through OnChangedViewList, which
// renumbers the child windows or, when the last view is gone, closes the document. Closing can
// delete the object, so code that may trigger it must not use the document afterwards.
constexpr UINT kFileClose = 57602;

// "/a/b.jpg" gives "b.jpg"; a path without a slash comes back whole.
std::string FileTitle(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CDocument::CDocument() {
  AddCommandHandler(kFileClose, [this] { OnFileClose(); });
}

CDocument::~CDocument() {
  // Views that are left no longer point here.
  for (CView* view : m_viewList) view->m_pDocument = nullptr;
  // The template drops its pointer to this document, which keeps its list free of dead entries.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  for (CView* view : m_viewList) {
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::AddView(CView* pView) {
  // Null and repeated views are ignored, so a view is listed at most once.
  if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  // The view is unlinked before the notification because that call may delete this document.
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // The last view gone: the document goes too.
  if (m_viewList.empty() && m_bAutoDelete) {
    OnCloseDocument();
    // The document may no longer exist here, so nothing below may run.
    return;
  }
  // A single view gets window number 0; three views in separate child frames get 1, 2 and 3.
  int number = m_viewList.size() > 1 ? 1 : 0;
  for (CView* view : m_viewList) {
    if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) {
      child->m_nWindow = number ? number++ : 0;
      child->OnUpdateFrameTitle(TRUE);
    }
  }
}

POSITION CDocument::GetFirstViewPosition() const { return FirstPosition(m_viewList); }

CView* CDocument::GetNextView(POSITION& position) const {
  CView* const* view = NextAtPosition(m_viewList, position);
  return view ? *view : nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM hint, CObject* pHint) {
  const std::list<CView*> views = m_viewList;  // an update may close a view
  for (CView* view : views) {
    // The copy may hold views that an earlier update closed, so each one is looked up in the live
    // list before it is called.
    if (view != pSender && std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end()) {
      view->OnUpdate(pSender, hint, pHint);
    }
  }
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  m_strPathName = AbsolutePath(path);
  SetTitle(FileTitle(m_strPathName));
  if (addToMRU) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
  }
}

BOOL CDocument::OnOpenDocument(const char* path) {
  // The file is opened before anything is cleared, so a failed open leaves the old contents and
  // modified flag as they were.
  const int fd = OpenDocumentForReading(path);
  if (fd < 0) {
    AfxMessageBox(kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(FALSE);
  {
    CArchive archive(fd, CArchive::load);
    // Serialize may set the modified flag while loading, which is why it is cleared again
    // afterwards. The archive doesn't own the descriptor, so it is closed here.
    Serialize(archive);
  }
  ::close(fd);
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // The frames go first; the document must outlive the last view's removal.
  const BOOL autoDelete = m_bAutoDelete;
  // With the flag on, removing the last view would enter this method again through
  // OnChangedViewList and delete the document in the middle of the loop.
  m_bAutoDelete = FALSE;
  while (!m_viewList.empty()) {
    CView* view = m_viewList.front();
    CFrameWnd* frame = view->GetParentFrame();
    const size_t before = m_viewList.size();
    if (frame) {
      frame->DestroyWindow();
    } else {
      view->DestroyWindow();
    }
    // A view that did not go when its window went is dropped from the list.
    if (m_viewList.size() == before && m_viewList.front() == view) RemoveView(view);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // Must stay the last statement, since no member may be touched after it.
  if (m_bAutoDelete) delete this;
}
