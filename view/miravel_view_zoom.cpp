// CMiravelView's magnification: Zoom In, Zoom Out through the history of
// earlier zooms, One-for-One, Resize to fit main window, and the left
// button's rubber band that zooms so the dragged rectangle fills the window.
// Every change keeps the picture point at the centre (of the window or of the
// band) at the window's centre.
#include <algorithm>
#include <cstdlib>

#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "res/resource.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"
#include "view/zoom_geometry.h"

// ---- The rubber band -----------------------------------------------------------------

RubberBand::RubberBand(CDC* pDC, const RECT& rect) : m_rect(rect) {
  m_rect.NormalizeRect();
  Draw(pDC);
}

void RubberBand::Move(CDC* pDC, const RECT& rect) {
  Draw(pDC);
  m_rect = rect;
  m_rect.NormalizeRect();
  Draw(pDC);
}

void RubberBand::Draw(CDC* pDC) const {
  const HDC dc = *pDC;
  const int previous = SetROP2(dc, R2_NOT);
  MoveToEx(dc, m_rect.left, m_rect.top, nullptr);
  LineTo(dc, m_rect.right, m_rect.top);
  LineTo(dc, m_rect.right, m_rect.bottom);
  LineTo(dc, m_rect.left, m_rect.bottom);
  LineTo(dc, m_rect.left, m_rect.top);
  SetROP2(dc, previous);
}

// ---- Commands --------------------------------------------------------------------------

void CMiravelView::AddZoomCommands() {
  AddCommandHandler(ID_VIEW_ZOOMIN, [this] { OnZoomIn(); });
  AddCommandHandler(ID_VIEW_ZOOMOUT, [this] { OnZoomOut(); });
  AddUpdateHandler(ID_VIEW_ZOOMOUT, [this](CCmdUI* ui) { OnUpdateZoomOut(ui); });
  AddCommandHandler(ID_VIEW_ONE_FOR_ONE, [this] { OnOneForOne(); });
  AddCommandHandler(ID_VIEW_RESIZE_TO_FIT, [this] { OnResizeToFit(); });
}

// Until the picture's size is known (and the frame fitted) there is nothing
// to zoom: a change then would size the frame to an empty picture and make
// the first fit start from a zoom the user never saw. The commands wait.
void CMiravelView::OnZoomIn() {
  if (!m_bLayoutDone) {
    return;
  }
  SaveZoomHistoryEntry();
  ZoomTo(view_geometry::ZoomedIn(m_nZoom));
}

void CMiravelView::OnZoomOut() {
  if (m_zoomHistory.empty()) {
    return;
  }
  const std::unique_ptr<ZoomHistoryEntry> entry = std::move(m_zoomHistory.back());
  m_zoomHistory.pop_back();
  m_nZoom = entry->m_nZoom;
  ApplyZoom(entry->m_sizeScroll.cx, entry->m_sizeScroll.cy, entry->m_ptScroll.x, entry->m_ptScroll.y);
}

void CMiravelView::OnUpdateZoomOut(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_zoomHistory.empty()); }

void CMiravelView::OnOneForOne() {
  if (!m_bLayoutDone) {
    return;
  }
  // Saved even at 100, so that Zoom Out always undoes the command.
  SaveZoomHistoryEntry();
  ZoomTo(100);
}

void CMiravelView::OnResizeToFit() {
  // The zoom it leaves is saved, so that Zoom Out comes back to it.
  if (m_bLayoutDone) {
    SaveZoomHistoryEntry();
  }
  CFrameWnd* frame = GetParentFrame();
  if (frame && (frame->IsIconic() || frame->IsZoomed())) {
    frame->ShowWindow(SW_SHOWNORMAL);
  }
  m_nZoom = 100;
  // Without the picture's size the tick fits the window when it arrives.
  if (m_bLayoutDone) {
    FitWindowToPicture();
  }
}

// ---- Zooming ---------------------------------------------------------------------------

void CMiravelView::SaveZoomHistoryEntry() {
  auto entry = std::make_unique<ZoomHistoryEntry>();
  entry->m_nZoom = m_nZoom;
  entry->m_ptScroll = GetDeviceScrollPosition();
  entry->m_sizeScroll = GetTotalSize();
  m_zoomHistory.push_back(std::move(entry));
}

void CMiravelView::ApplyZoom(LONG cx, LONG cy, LONG sx, LONG sy) {
  SetScrollSizes(MM_TEXT, CSize(cx, cy));
  CFrameWnd* frame = GetParentFrame();
  if (frame && GetMainFrame()) {
    const CSize available = GetAvailableSize();
    // A frame that cannot wrap the picture keeps its size; the view scrolls.
    if (!frame->IsIconic() && !frame->IsZoomed() && available.cy >= cy && available.cx >= cx) {
      frame->RecalcLayout(TRUE);
      ResizeParentToFit(FALSE);
    }
  }
  ScrollToDevicePosition(CPoint(sx, sy));
  Invalidate(TRUE);
}

void CMiravelView::ZoomTo(LONG zoom) {
  CRect client;
  GetClientRect(&client);
  ZoomAround(zoom, view_geometry::PicturePointAtCentre(GetPictureScrollPosition(), client.Size(), m_nZoom));
}

void CMiravelView::ZoomAround(LONG zoom, POINT centre) {
  const LoadedImage* picture = GetDocument()->m_pImage;
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  m_nZoom = view_geometry::BoundZoom(zoom, w, h);
  CRect client;
  GetClientRect(&client);
  const SIZE zoomed = view_geometry::ZoomedSize(w, h, m_nZoom);
  const POINT scroll = view_geometry::ScrollToCentre(centre, client.Size(), m_nZoom);
  ApplyZoom(zoomed.cx, zoomed.cy, scroll.x, scroll.y);
}

void CMiravelView::ZoomByWheel(short delta, CPoint point) {
  if (!m_bLayoutDone || m_nMode != modeNormal) {
    return;
  }
  // Notches closer together than this are one gesture, one history entry.
  constexpr DWORD kGestureGapMs = 400;
  const DWORD now = GetTickCount();
  if (!m_bWheelGesture || now - m_dwLastWheelZoom > kGestureGapMs) {
    SaveZoomHistoryEntry();
  }
  m_bWheelGesture = TRUE;
  m_dwLastWheelZoom = now;
  LONG zoom = m_nZoom;
  const int notches = std::max(1, std::abs(static_cast<int>(delta)) / WHEEL_DELTA);
  for (int i = 0; i < notches; ++i) {
    zoom = delta > 0 ? view_geometry::ZoomedIn(zoom) : view_geometry::ZoomedOut(zoom);
  }
  const LoadedImage* picture = GetDocument()->m_pImage;
  const POINT under = view_geometry::PicturePointAt(point, GetDeviceScrollPosition(), m_nZoom);
  m_nZoom = view_geometry::BoundZoom(zoom, picture->m_nWidth, picture->m_nHeight);
  const SIZE zoomed = view_geometry::ZoomedSize(picture->m_nWidth, picture->m_nHeight, m_nZoom);
  const POINT scroll = view_geometry::ScrollKeepingPointAt(under, point, m_nZoom);
  ApplyZoom(zoomed.cx, zoomed.cy, scroll.x, scroll.y);
}

BOOL CMiravelView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (m_nMode == modeFullScreen) {
    // Down is the next picture, up the previous one, as the page keys go.
    if (WalksFolderInFullScreen()) {
      StepInFolder(delta < 0 ? CMiravelApp::stepNext : CMiravelApp::stepPrevious);
    }
    return TRUE;
  }
  if ((flags & MK_CONTROL) == 0) {
    m_bWheelGesture = FALSE;
    return FALSE;
  }
  ZoomByWheel(delta, point);
  return TRUE;
}

// ---- The middle button drags the picture ---------------------------------------------------

void CMiravelView::OnMButtonDown(UINT, CPoint point) {
  if (m_nMode != modeNormal) {
    return;
  }
  SetCapture();
  m_bDragging = TRUE;
  m_ptDrag = point;
  ShowGrabbingHand(TRUE);
}

void CMiravelView::OnMButtonUp(UINT, CPoint) {
  if (!m_bDragging) {
    return;
  }
  m_bDragging = FALSE;
  ReleaseCapture();
  ShowGrabbingHand(FALSE);
}

void CMiravelView::DragPicture(CPoint point) {
  const CPoint scroll = GetDeviceScrollPosition();
  ScrollToDevicePosition(CPoint(scroll.x + m_ptDrag.x - point.x, scroll.y + m_ptDrag.y - point.y));
  m_ptDrag = point;
}

void CMiravelView::ZoomToBand(const RECT& band) {
  SaveZoomHistoryEntry();
  CRect client;
  GetClientRect(&client);
  const LoadedImage* picture = GetDocument()->m_pImage;
  const POINT centre = view_geometry::PicturePointAtBandCentre(band, GetPictureScrollPosition(), m_nZoom);
  ZoomAround(view_geometry::BandZoom(band, client.Size(), m_nZoom, picture->m_nWidth, picture->m_nHeight), centre);
}

// ---- The left button outside full screen --------------------------------------------------

void CMiravelView::OnLButtonDown(UINT, CPoint point) {
  if (m_nMode == modeFullScreen) {
    OnFullScreenButton(false);
    return;
  }
  // The capture keeps the band's moves coming when the pointer leaves the
  // window, so a band larger than the window can be dragged (it zooms out).
  SetCapture();
  m_nMode = modeRubberBand;
  m_ptAnchor = point;
}

void CMiravelView::OnMouseMove(UINT, CPoint point) {
  if (m_bDragging) {
    DragPicture(point);
    return;
  }
  if (m_nMode != modeRubberBand) {
    return;
  }
  const CRect rect(m_ptAnchor.x, m_ptAnchor.y, point.x, point.y);
  CClientDC dc(this);
  if (m_pRubberBand) {
    m_pRubberBand->Move(&dc, rect);
  } else {
    m_pRubberBand = std::make_unique<RubberBand>(&dc, rect);
  }
}

void CMiravelView::OnLButtonUp(UINT, CPoint) {
  if (m_nMode != modeRubberBand) {
    return;
  }
  m_nMode = modeNormal;
  ReleaseCapture();
  if (!m_pRubberBand) {
    return;
  }
  const std::unique_ptr<RubberBand> band = std::move(m_pRubberBand);
  if (!band->m_rect.IsRectEmpty() && m_bLayoutDone) {
    // The zoom repaints the whole view, outline and all.
    ZoomToBand(band->m_rect);
  } else {
    // Nothing repaints: the outline (an empty band still leaves its corner
    // pixels inverted) is drawn once more, which removes it.
    CClientDC dc(this);
    band->Draw(&dc);
  }
}

void CMiravelView::OnPaint() {
  CScrollView::OnPaint();
  if (!m_pRubberBand) {
    return;
  }
  // The repaint replaced whatever outline lay in it; inverting the outline
  // there again keeps it whole, so moving it still restores every pixel.
  CPaintDC dc(this);
  if (!dc.m_hDC) {
    return;
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  m_pRubberBand->Draw(&dc);
}
