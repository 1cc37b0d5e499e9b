// CMiravelView in full screen: one picture at a time over the whole main
// window on black, stepped through by the mouse or on the tick, over the
// application's open documents or the view's own slide show. A slide show
// keeps its load thread one picture ahead and lets go of the pictures it has
// moved away from, so that at most three of them hold pixels.
#include <algorithm>
#include <iterator>

#include "app/app_options.h"
#include "app/miravel_app.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "document/storage_reuse.h"
#include "platform/kernel/kernel.h"
#include "res/resource.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"

namespace {

const AppOptions& Options() { return GetMiravelApp()->m_options; }

std::list<CMiravelDoc*>& OpenDocuments() { return GetMiravelApp()->m_documentList; }

// Wrap-around steps in a list that holds the position.
template <class T>
typename std::list<T>::iterator StepForward(std::list<T>& list, typename std::list<T>::iterator at) {
  auto next = std::next(at);
  return next == list.end() ? list.begin() : next;
}

template <class T>
typename std::list<T>::iterator StepBackward(std::list<T>& list, typename std::list<T>::iterator at) {
  return at == list.begin() ? std::prev(list.end()) : std::prev(at);
}

}  // namespace

void CMiravelView::BindFullScreenCommands() {
  AddCommandHandler(ID_VIEW_FULL_SCREEN, [this] { OnViewFullScreen(); });
  AddCommandHandler(ID_VIEW_AUTO_BROWSE, [this] { OnViewAutoBrowse(); });
  AddUpdateHandler(ID_VIEW_FULL_SCREEN, [this](CCmdUI* ui) { OnUpdateViewFullScreen(ui); });
  AddUpdateHandler(ID_VIEW_AUTO_BROWSE, [this](CCmdUI* ui) { OnUpdateViewAutoBrowse(ui); });
}

// ---- Commands and input -------------------------------------------------------------

void CMiravelView::OnViewFullScreen() {
  EnterFullScreen(browseOpenDocuments);
  m_dwNextAdvance = 0;
  DecodeFolderPictureAhead(1);
}

void CMiravelView::OnViewAutoBrowse() {
  EnterFullScreen(browseOpenDocuments);
  m_dwNextAdvance = NextAdvanceTime();
  if (CMainFrame* mainFrame = GetMainFrame()) mainFrame->AddTickingView(this);
}

void CMiravelView::OnUpdateViewFullScreen(CCmdUI* pCmdUI) { pCmdUI->Enable(NoDocumentLoading(nullptr)); }

void CMiravelView::OnUpdateViewAutoBrowse(CCmdUI* pCmdUI) {
  pCmdUI->Enable(NoDocumentLoading(nullptr) && OpenDocuments().size() > 1);
}

void CMiravelView::OnRButtonDown(UINT flags, CPoint point) {
  (void)flags, (void)point;
  if (m_nMode == modeFullScreen) {
    OnFullScreenButton(true);
    return;
  }
  if (m_nMode == modeNormal && NoDocumentLoading(nullptr)) OnViewFullScreen();
}

// The left button's full-screen branch heads the band's handler
// (miravel_view_zoom.cpp).

void CMiravelView::OnChar(UINT nChar, UINT repeatCount, UINT flags) {
  (void)nChar, (void)repeatCount, (void)flags;
  if (m_nMode == modeFullScreen) InterruptFullScreen();
}

void CMiravelView::OnFullScreenButton(bool forward) {
  // A click takes over from the timer until full screen ends.
  if (m_dwNextAdvance != 0) {
    if (CMainFrame* mainFrame = GetMainFrame()) mainFrame->RemoveTickingView(this);
  }
  m_dwNextAdvance = 0;
  if (m_nBrowseSource == browsePictureList) {
    // A picture not decoded yet is asked for; a later click shows it.
    LoadedImage* target = forward ? *NextPicture() : *PreviousPicture();
    if (target->m_nState != kImageLoaded) {
      if (!m_bLoadRequested) BeginPictureWait();
      RequestLoad(target);
      return;
    }
  }
  if (forward) {
    ShowNext();
  } else {
    ShowPrevious();
  }
}

// ---- Entering, painting and leaving ------------------------------------------------------

void CMiravelView::EnterFullScreen(int source) {
  CMainFrame* mainFrame = GetMainFrame();
  // Entered again, full screen would take the maximized frame for the one
  // to come back to.
  if (!mainFrame || m_nMode == modeFullScreen) return;
  m_nBrowseSource = source;
  m_bRestoreMainFrame = !mainFrame->IsZoomed();
  mainFrame->LockWindowUpdate();
  if (m_bRestoreMainFrame) mainFrame->ShowWindow(SW_MAXIMIZE);

  CMiravelDoc* doc = GetDocument();
  BrowsePosition position;
  LoadedImage* picture = nullptr;
  if (source == browsePictureList) {
    position.picture = doc->m_imageList.begin();
    picture = *position.picture;
  } else {
    picture = doc->m_pImage;
    position.document = std::find(OpenDocuments().begin(), OpenDocuments().end(), doc);
  }
  // A band being dragged when a slide show starts goes: full screen paints
  // over it, and its button-up no longer reaches the band.
  m_pRubberBand.reset();
  m_nMode = modeFullScreen;
  m_posBrowse = m_posBrowseStart = position;
  ShowFullScreen(picture);
  SetCapture();
  UpdatePlaying();
}

void CMiravelView::ShowFullScreen(LoadedImage* picture) {
  CMainFrame* mainFrame = GetMainFrame();
  if (!mainFrame || !picture) return;
  if (picture->m_hPalette) {
    if (CDC* dc = mainFrame->GetDCEx(nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE)) {
      HPALETTE previous = SelectPalette(*dc, picture->m_hPalette, FALSE);
      RealizePalette(*dc);
      SelectPalette(*dc, previous, TRUE);
      mainFrame->ReleaseDC(dc);
    }
  }
  DrawFullScreen(picture);
}

void CMiravelView::DrawFullScreen(LoadedImage* picture) {
  CMainFrame* mainFrame = GetMainFrame();
  CDC* dc = mainFrame && picture ? mainFrame->GetDCEx(nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE) : nullptr;
  if (!dc) return;
  CRect area;
  dc->GetClipBox(&area);
  const LONG savedZoom = m_nZoom;
  m_nZoom = view_geometry::ShrinkZoomToFit(100, picture->m_nWidth, picture->m_nHeight, area.Size());
  EraseAround(dc, ErasedBox(area), GetPictureCover(picture, area));
  DrawPicture(picture, dc, area);
  m_nZoom = savedZoom;
  mainFrame->ReleaseDC(dc);
}

void CMiravelView::EndFullScreen() {
  m_nMode = modeNormal;
  CMainFrame* mainFrame = GetMainFrame();
  ::LockWindowUpdate(nullptr);
  ReleaseCapture();
  // The hourglass is for a picture that will no longer be shown.
  EndPictureWait();
  if (!mainFrame) return;
  if (m_bRestoreMainFrame) mainFrame->ShowWindow(SW_SHOWNORMAL);
  mainFrame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  mainFrame->OnQueryNewPalette();
  if (m_dwNextAdvance != 0) mainFrame->RemoveTickingView(this);
  UpdatePlaying();
}

void CMiravelView::InterruptFullScreen() {
  EndFullScreen();
  if (m_nBrowseSource == browsePictureList) PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
}

// ---- Stepping --------------------------------------------------------------------------

void CMiravelView::ShowNext() { ShowStep(true); }

void CMiravelView::ShowPrevious() { ShowStep(false); }

// The two steps are mirror images, except that only a forward step can come
// back to the start of a timed browse that cycles once.
void CMiravelView::ShowStep(bool forward) {
  const bool pictures = m_nBrowseSource == browsePictureList;
  BrowsePosition to = m_posBrowse;
  if (pictures) {
    to.picture = forward ? NextPicture() : PreviousPicture();
  } else {
    to.document = forward ? NextOpenDocument() : PreviousOpenDocument();
  }
  if (IsSamePosition(to, m_posBrowse)) {
    EndFullScreen();
    return;
  }
  // The tick ends such a browse; nothing is painted.
  if (forward && Options().m_nCycleMode == kCycleOnce && IsSamePosition(to, m_posBrowseStart) && m_dwNextAdvance != 0) {
    m_posBrowse = to;
    return;
  }
  ShowFullScreen(PictureAt(to));
  if (pictures) {
    if (GetDocument()->m_imageList.size() > 2) {
      // Seen from the old position: two steps behind the new one.
      LoadedImage* behind = forward ? *PreviousPicture() : *NextPicture();
      if (behind->m_nState == kImageLoaded) ReleaseKeepingStorage(behind);
    }
    m_posBrowse = to;
    LoadedImage* ahead = forward ? *NextPicture() : *PreviousPicture();
    if (!m_bLoadRequested && ahead->m_nState == kImageNotLoaded) {
      if (m_dwNextAdvance == 0) BeginPictureWait();
      RequestLoad(ahead);
    }
  }
  m_posBrowse = to;
  UpdatePlaying();
}

void CMiravelView::RequestLoad(LoadedImage* picture) {
  LoadContext* context = GetDocument()->m_pContext;
  if (m_bLoadRequested || !context) return;
  context->m_pImage = picture;
  SetEvent(context->m_hRequestEvent);
  m_bLoadRequested = TRUE;
}

std::list<CMiravelDoc*>::iterator CMiravelView::NextOpenDocument() const {
  return StepForward(OpenDocuments(), m_posBrowse.document);
}

std::list<CMiravelDoc*>::iterator CMiravelView::PreviousOpenDocument() const {
  return StepBackward(OpenDocuments(), m_posBrowse.document);
}

std::list<LoadedImage*>::iterator CMiravelView::NextPicture() const {
  return StepForward(GetDocument()->m_imageList, m_posBrowse.picture);
}

std::list<LoadedImage*>::iterator CMiravelView::PreviousPicture() const {
  return StepBackward(GetDocument()->m_imageList, m_posBrowse.picture);
}

// Only the list being browsed has a position.
bool CMiravelView::IsSamePosition(const BrowsePosition& a, const BrowsePosition& b) const {
  return m_nBrowseSource == browsePictureList ? a.picture == b.picture : a.document == b.document;
}

LoadedImage* CMiravelView::PictureAt(const BrowsePosition& position) const {
  return m_nBrowseSource == browsePictureList ? *position.picture : (*position.document)->m_pImage;
}

// ---- The tick and the load thread's reports ------------------------------------------------

bool CMiravelView::TickFullScreen() {
  if (m_nMode != modeFullScreen || m_dwNextAdvance == 0 || GetTickCount() < m_dwNextAdvance) return false;
  // The next picture is still being decoded: a later tick tries again.
  if (m_nBrowseSource == browsePictureList && m_bLoadRequested) return false;
  ShowNext();
  if (Options().m_nCycleMode == kCycleOnce && IsSamePosition(m_posBrowse, m_posBrowseStart) && m_dwNextAdvance != 0) {
    PostMessage(WM_CHAR, 0, 0);
    return true;
  }
  m_dwNextAdvance = NextAdvanceTime();
  return false;
}

void CMiravelView::StartSlideShow() {
  EnterFullScreen(browsePictureList);
  if (m_nMode != modeFullScreen) return;
  if (Options().m_nCycleMode == kCycleManually) {
    BeginPictureWait();
    m_dwNextAdvance = 0;
  } else {
    m_dwNextAdvance = NextAdvanceTime();
  }
  ReleaseKeepingStorage(*m_posBrowse.picture);
  RequestLoad(*NextPicture());
}

void CMiravelView::OnFullScreenImageLoaded() {
  if (m_nBrowseSource == browsePictureList && m_dwNextAdvance == 0) EndPictureWait();
  UpdatePlaying();
}

void CMiravelView::BeginPictureWait() {
  if (m_bWaitCursorShown) return;
  m_bWaitCursorShown = TRUE;
  BeginWaitCursor();
}

void CMiravelView::EndPictureWait() {
  if (!m_bWaitCursorShown) return;
  m_bWaitCursorShown = FALSE;
  EndWaitCursor();
}

DWORD CMiravelView::NextAdvanceTime() {
  const DWORD seconds = static_cast<DWORD>(Options().m_nBrowseSeconds);
  const DWORD due = GetTickCount() + seconds * 1000u;
  return due == 0 ? 1 : due;  // 0 means no timed advance
}
