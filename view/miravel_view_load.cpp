// CMiravelView's load lifecycle: the first request, the brief wait for the
// picture's size, fitting and centring the child frame, progressive display
// on the main frame's tick, and the end or failure of the load.
#include <string>

#include "app/miravel_app.h"
#include "app/open_rules.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "readers/orientation.h"
#include "res/resource.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"

namespace {
// The longest the first paint waits for the picture's size.
constexpr DWORD kSizeWaitMilliseconds = 1000;
}  // namespace

void CMiravelView::OnInitialUpdate() {
  CMiravelDoc* doc = GetDocument();
  if (!doc->m_bLoading) {
    // A further window on a picture that is already decoded.
    FitWindowToPicture();
    UpdatePlaying();
    return;
  }
  LoadContext* context = doc->m_pContext;
  if (!context) {
    return;
  }
  doc->LoadImageSettings();
  SetScrollSizes(MM_TEXT, CSize(1, 1));
  SetNotifyWindow(context, m_hWnd);
  // Seen before the load is asked for: whether the frame is painted first
  // must not hang on how soon the load thread, once woken, finds the size.
  const LoadedImage* picture = doc->m_pImage;
  const bool sizeKnown = picture->m_nWidth != 0 && picture->m_nHeight != 0;
  // A load requested ahead of the document runs already: its rows count,
  // and only its results are still to come here.
  if (!doc->m_bLoadedAhead) RequestPicture(context, doc->m_pImage);

  CMainFrame* mainFrame = GetMainFrame();
  // While other pictures decode, blocking the UI thread would stall their
  // display; the first tick after the size is known fits this window then.
  if (NoDocumentLoading(doc)) {
    // The wait blocks the loop: the frame and this new window are painted
    // first. A size known already (a load started ahead) keeps nothing
    // waiting, and the window is fitted before it is first painted.
    if (mainFrame && !sizeKnown) {
      mainFrame->UpdateWindow();
    }
    if (WaitForPictureSize(context, picture, kSizeWaitMilliseconds)) {
      m_bLayoutDone = TRUE;
      if (mainFrame) {
        mainFrame->OnQueryNewPalette();
      }
      FitWindowToPicture();
    }
  }
  if (mainFrame) {
    mainFrame->AddTickingView(this);
  }
}

CSize CMiravelView::GetAvailableSize() {
  CRect frameFor100(0, 0, 100, 100);
  GetParentFrame()->CalcWindowRect(&frameFor100, CFrameWnd::adjustBorder);
  CMainFrame* mainFrame = GetMainFrame();
  CRect mainClient;
  mainFrame->GetClientRect(&mainClient);
  return view_geometry::AvailableSize(frameFor100, mainClient, mainFrame->GetToolBarHeight(),
                                      mainFrame->GetStatusBarHeight());
}

void CMiravelView::FitWindowToPicture() {
  const LoadedImage* picture = GetDocument()->m_pImage;
  m_nBrightness = picture->m_nBrightness;
  m_nContrast = picture->m_nContrast;
  m_nColorfulness = picture->m_nColorfulness;
  m_nRedGreenTint = picture->m_nRedGreenTint;
  m_nRenderMode = picture->m_nRenderMode;

  CMainFrame* mainFrame = GetMainFrame();
  CFrameWnd* frame = GetParentFrame();
  if (!mainFrame || !frame) {
    return;
  }
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  CSize available = GetAvailableSize();
  if (available.cy < 20 || available.cx < 20) {
    mainFrame->ShowWindow(SW_MAXIMIZE);
    available = GetAvailableSize();
  }
  m_nZoom = view_geometry::ShrinkZoomToFit(m_nZoom, w, h, available);
  SetScrollSizes(MM_TEXT, view_geometry::ZoomedSize(w, h, m_nZoom));

  if (frame->IsIconic()) {
    frame->ShowWindow(SW_SHOWNORMAL);
  }
  frame->RecalcLayout(TRUE);
  ResizeParentToFit(FALSE);

  CRect frameRect;
  frame->GetWindowRect(&frameRect);
  CRect mainClient;
  mainFrame->GetClientRect(&mainClient);
  const CPoint at = view_geometry::CentredFramePosition(frameRect.Size(), mainClient, mainFrame->GetToolBarHeight(),
                                                        mainFrame->GetStatusBarHeight());
  frame->MoveWindow(at.x, at.y, frameRect.Width(), frameRect.Height(), TRUE);

  m_bLayoutDone = TRUE;
  mainFrame->OnQueryNewPalette();
}

void CMiravelView::Tick(HWND activeView) {
  if (TickFullScreen()) {
    return;
  }
  CMiravelDoc* doc = GetDocument();
  // Only the active view is refreshed, and only during the first load.
  if (m_nMode != modeNormal || activeView != m_hWnd || !doc->m_bLoading) {
    return;
  }
  const LoadedImage* picture = doc->m_pImage;
  if (!m_bLayoutDone) {
    if (picture->m_nHeight != 0 && picture->m_nWidth != 0) {
      m_bLayoutDone = TRUE;
      OnRealizeImagePalette(reinterpret_cast<WPARAM>(m_hWnd), 0);
      FitWindowToPicture();
    }
    return;
  }
  // The counter is written by the load thread; read it once.
  const LONG rowsDone = doc->m_pContext->m_nRowsDone;
  const int turned = doc->m_pContext->m_nRowsOrientation.load(std::memory_order_relaxed);
  const LONG rowsHeight = OrientationSwapsSides(turned) ? picture->m_nWidth : picture->m_nHeight;
  CRect band;
  if (view_geometry::ProgressiveBand(m_nRowsShown, rowsDone, picture->m_nWidth, rowsHeight, m_nZoom, &band)) {
    if (turned != kOrientationAsStored) {
      band = view_geometry::TurnedRows(turned, m_nRowsShown, rowsDone, picture->m_nWidth, picture->m_nHeight, m_nZoom);
    }
    InvalidateShownRows(band);
    m_nRowsShown = rowsDone;
  }
}

void CMiravelView::InvalidateShownRows(const CRect& rows) {
  if (m_nRowsShown == 0) {
    // The waiting text goes with the first rows, also where the client
    // area is larger than the picture and no row will ever be drawn.
    Invalidate(TRUE);
    return;
  }
  CRect shown = rows;
  const CPoint origin = GetPictureOrigin();
  shown.OffsetRect(origin.x, origin.y);
  InvalidateRect(&shown, FALSE);
}

LRESULT CMiravelView::OnImageLoaded(WPARAM, LPARAM) {
  m_bLoadRequested = FALSE;
  if (m_nMode == modeFullScreen) {
    OnFullScreenImageLoaded();
    return 0;
  }
  // A band being dragged does not hold up the end of the load: the document
  // must leave the loading state exactly once. A slide-show picture that
  // arrives after its full screen ended belongs to a show that is over.
  CMiravelDoc* doc = GetDocument();
  if (!doc->m_bLoading) {
    return 0;
  }
  const int turned = doc->m_pContext ? doc->m_pContext->m_nRowsOrientation.load() : kOrientationAsStored;
  doc->LoadCompleted();
  if (!doc->m_imageList.empty()) {
    StartSlideShow();
    return 0;
  }
  if (CMainFrame* mainFrame = GetMainFrame()) {
    mainFrame->RemoveTickingView(this);
    // The bars show the end of the load (Full Screen enabled) in the same
    // repaint as the picture's last rows, not in one of their own after it.
    mainFrame->OnIdleUpdateCmdUI();
  }
  const LoadedImage* picture = doc->m_pImage;
  if (!m_bLayoutDone) {
    FitWindowToPicture();
  } else if (turned != kOrientationAsStored) {
    const LONG rowsHeight = OrientationSwapsSides(turned) ? picture->m_nWidth : picture->m_nHeight;
    InvalidateShownRows(
        view_geometry::TurnedRows(turned, m_nRowsShown, rowsHeight, picture->m_nWidth, picture->m_nHeight, m_nZoom));
  } else {
    InvalidateShownRows(view_geometry::RemainingRows(m_nRowsShown, picture->m_nWidth, picture->m_nHeight, m_nZoom));
  }
  if (GetMiravelApp()->m_options.m_bOneForOne && m_nZoom != 100) {
    // The One-for-One command, through the command route as the menu runs it.
    SendMessage(WM_COMMAND, ID_VIEW_ONE_FOR_ONE, 0);
  }
  OnFolderPictureLoaded();
  UpdatePlaying();
  return 0;
}

LRESULT CMiravelView::OnImageFailed(WPARAM, LPARAM) {
  m_bLoadFailed = TRUE;
  if (CMainFrame* mainFrame = GetMainFrame()) {
    mainFrame->RemoveTickingView(this);
  }
  if (m_nMode == modeFullScreen) {
    EndFullScreen();
  }
  const CMiravelDoc* doc = GetDocument();
  const LoadContext* context = doc->m_pContext;
  // The picture that failed is the one the load thread was decoding.
  const LoadedImage* failed = context && context->m_pImage ? context->m_pImage : doc->m_pImage;
  std::string text = failed ? failed->m_strPath : std::string();
  text += ": ";
  if (context) {
    text += context->m_strError;
  }
  if (doc->m_bReportsToStandardError) {
    ReportToStandardError(failed ? failed->m_strPath : std::string(), context ? context->m_strError : std::string());
  }
  if (PassOverFailedFolderPicture(text)) {
    return 0;
  }
  // The box runs a loop of its own, in which the window may go (a request
  // that replaces the current window, say); a stale handle drops the post.
  const HWND self = m_hWnd;
  AfxMessageBox(text, MB_OK);
  ::PostMessage(self, WM_COMMAND, ID_FILE_CLOSE, 0);
  return 0;
}

void CMiravelView::OnUpdateWindowNew(CCmdUI* pCmdUI) { pCmdUI->Enable(!GetDocument()->m_bLoading); }
