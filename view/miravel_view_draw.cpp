// CMiravelView's drawing: the picture at the current zoom in the chosen
// rendering mode, the waiting text, the black background and the picture's
// palette.
#include <algorithm>

#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"

// Erase and paint divide each update between them: OnEraseBkgnd blackens only what the picture
// will not cover, and OnDraw then fills the rest, so both have to arrive at the same rectangle
// through CanDrawPicture and the view_geometry transfers. OnPrepareDC moves the DC's origin first,
// which lets OnDraw work in picture coordinates. DrawPicture chooses between the device bitmap and
// the DIB; DrawFullScreen calls it too, with m_nZoom changed for the duration. A paint that
// arrives during full screen ends full screen before anything is drawn.
void CMiravelView::OnDraw(CDC* pDC) {
  if (m_nMode == modeFullScreen) {
    if (m_dwNextAdvance != 0) {
      if (CMainFrame* mainFrame = GetMainFrame()) {
        mainFrame->RemoveTickingView(this);
      }
    }
    InterruptFullScreen();
  }
  if (CanDrawPicture()) {
    CRect area;
    pDC->GetClipBox(&area);
    // Around a centred picture the erase has left black.
    const CRect picture(CPoint(0, 0), GetTotalSize());
    // An empty intersection means that only the black surround needs painting, and the erase has
    // already done that.
    if (IntersectRect(&area, &area, &picture)) {
      DrawPicture(GetDocument()->m_pImage, pDC, area);
    }
    return;
  }
  if (!m_bLoadFailed) {
    // The background is already black.
    SetTextColor(*pDC, RGB(255, 255, 255));
    SetBkMode(*pDC, TRANSPARENT);
    CRect client;
    GetClientRect(&client);
    DrawText(*pDC, kWaitingText, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// The base class applies the scroll position, and the centring origin is added on top. Picture
// point (0, 0) thus lands at origin minus scroll in client pixels, the mapping
// GetPictureScrollPosition undoes.
void CMiravelView::OnPrepareDC(CDC* pDC, void* pInfo) {
  CScrollView::OnPrepareDC(pDC, pInfo);
  const CPoint origin = GetPictureOrigin();
  OffsetViewportOrgEx(*pDC, origin.x, origin.y, nullptr);
}

// Each axis is decided on its own. With the frame at its least width, a client 300 wide and a
// picture 100 wide give x = (300 - 100) / 2 = 100; a picture wider than the client would give a
// negative value, which is held at 0 so that scrolling still starts at its left edge.
CPoint CMiravelView::GetPictureOrigin() const {
  auto* frame = dynamic_cast<CMDIChildWnd*>(GetParentFrame());
  if (m_nMode == modeFullScreen || !frame || frame->IsZoomed() || frame->IsIconic()) {
    return CPoint(0, 0);
  }
  // Only where the frame is as small as it goes; a frame made larger keeps
  // the picture at its corner.
  CRect frameRect;
  frame->GetWindowRect(&frameRect);
  const CSize least = frame->GetMinTrackSize();
  CRect client;
  GetClientRect(&client);
  const CSize total = GetTotalSize();
  const auto along = [](bool atLeast, LONG room, LONG picture) {
    return atLeast ? std::max<LONG>(0, (room - picture) / 2) : 0;
  };
  return CPoint(along(frameRect.Width() <= least.cx, client.Width(), total.cx),
                along(frameRect.Height() <= least.cy, client.Height(), total.cy));
}

// What to add to a client pixel to get a picture coordinate. Unscrolled with a centring origin of
// 100 this is -100, so client x 100 is picture x 0; negative values are therefore normal here.
CPoint CMiravelView::GetPictureScrollPosition() const {
  const CPoint scroll = GetDeviceScrollPosition();
  const CPoint origin = GetPictureOrigin();
  return CPoint(scroll.x - origin.x, scroll.y - origin.y);
}

// Paint and erase both ask this, so they agree on whether a picture will cover the black. During
// loading, a picture counts only once some rows have been shown.
bool CMiravelView::CanDrawPicture() const {
  const CMiravelDoc* doc = GetDocument();
  const LoadedImage* picture = doc->m_pImage;
  return m_bLayoutDone && picture && picture->m_bHasPixels && (!doc->m_bLoading || m_nRowsShown != 0);
}

void CMiravelView::DrawPicture(LoadedImage* picture, CDC* pDC, const RECT& area) {
  const bool drawn = picture->m_hBitmap ? DrawDeviceBitmap(picture, pDC, area) : DrawDib(picture, pDC, area);
  if (!drawn) {
    // The erase left this part out because the picture was to cover it, so after a failed draw it
    // has to be blackened here or old screen contents would stay.
    EraseAround(pDC, GetPictureCover(picture, area), RECT{});
  }
}

// Must choose the same source and the same transfer as DrawPicture does; a difference would leave
// unpainted gaps or blacken pixels that are about to be drawn. With neither bitmap nor bits the
// cover is empty and the whole box is erased.
CRect CMiravelView::GetPictureCover(LoadedImage* picture, const RECT& area) const {
  const bool fullScreen = m_nMode == modeFullScreen;
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  const CPoint offset = GetCenteringOffset(picture, area);
  view_geometry::PictureTransfer t;
  if (picture->m_hBitmap) {
    t = view_geometry::DeviceBitmapTransfer(w, h, m_nZoom, m_nRenderMode, area, offset, fullScreen);
  } else if (picture->m_pBits && picture->m_pBitmapInfo) {
    t = view_geometry::DibTransfer(w, h, m_nZoom, m_nRenderMode, area, offset, fullScreen);
  } else {
    return CRect();
  }
  return view_geometry::TransferCover(t, area, view_geometry::ZoomedSize(w, h, m_nZoom), fullScreen);
}

// A clip of 0, 0 to 640, 480 gives a box of 641 by 481. The extra column and row lie outside the
// clip, so they change nothing on the screen.
CRect CMiravelView::ErasedBox(const RECT& clip) { return CRect(clip.left, clip.top, clip.right + 1, clip.bottom + 1); }

void CMiravelView::EraseAround(CDC* pDC, const RECT& box, const RECT& cover) {
  // Four strips are enough to surround one rectangle inside another.
  RECT parts[4];
  const int n = view_geometry::RectsAround(box, cover, parts);
  for (int i = 0; i < n; ++i) {
    const RECT& p = parts[i];
    // BLACKNESS uses no source, which is why the source DC may be null.
    BitBlt(*pDC, p.left, p.top, p.right - p.left, p.bottom - p.top, nullptr, 0, 0, BLACKNESS);
  }
}

// In a window the centring is done by the viewport origin instead, and GetPictureOrigin returns 0
// in full screen, so the two offsets are never added together.
CPoint CMiravelView::GetCenteringOffset(LoadedImage* picture, const RECT& area) const {
  if (m_nMode != modeFullScreen) {
    return CPoint(0, 0);
  }
  return view_geometry::CenteringOffset(picture->m_nWidth, picture->m_nHeight, m_nZoom, area);
}

bool CMiravelView::DrawDib(LoadedImage* picture, CDC* pDC, const RECT& area) {
  if (!picture->m_pBits || !picture->m_pBitmapInfo) {
    return false;
  }
  HDC dc = *pDC;
  HPALETTE previous = nullptr;
  if (picture->m_hPalette) {
    // Selected as a background palette and not realized here; that is left to
    // OnRealizeImagePalette and ShowFullScreen.
    previous = SelectPalette(dc, picture->m_hPalette, TRUE);
  }
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  const view_geometry::PictureTransfer t = view_geometry::DibTransfer(
      w, h, m_nZoom, m_nRenderMode, area, GetCenteringOffset(picture, area), m_nMode == modeFullScreen);
  int lines = 0;
  if (t.direct) {
    // Unscaled, the whole picture is handed over and the DC's clip region limits what appears.
    lines = SetDIBitsToDevice(dc, t.dest.x, t.dest.y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                              static_cast<UINT>(h), picture->m_pBits, picture->m_pBitmapInfo, DIB_RGB_COLORS);
  } else {
    SetRenderingMode(picture, pDC);
    lines = StretchDIBits(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, t.src.x, t.src.y, t.srcSize.cx,
                          t.srcSize.cy, picture->m_pBits, picture->m_pBitmapInfo, DIB_RGB_COLORS, SRCCOPY);
  }
  if (picture->m_hPalette) {
    SelectPalette(dc, previous, TRUE);
  }
  // Both calls return the number of scan lines copied, so 0 makes DrawPicture fall back to black.
  return lines != 0;
}

bool CMiravelView::DrawDeviceBitmap(LoadedImage* picture, CDC* pDC, const RECT& area) {
  // The load thread writes bands into the bitmap under this lock while the
  // first picture loads. The lock taken is the one left, even if loading
  // ends meanwhile.
  CMiravelDoc* doc = GetDocument();
  CRITICAL_SECTION* lock = nullptr;
  if (doc->m_bLoading && doc->m_pContext) {
    lock = &doc->m_pContext->m_bitmapLock;
    EnterCriticalSection(lock);
  }
  HDC dc = *pDC;
  HDC memory = CreateCompatibleDC(dc);
  // A bitmap can be selected into only one memory DC at a time. If the selection fails, previous
  // is null, nothing is drawn and the caller blackens the area.
  HBITMAP previous = memory ? SelectObject(memory, picture->m_hBitmap) : nullptr;
  BOOL drawn = FALSE;
  if (previous) {
    const view_geometry::PictureTransfer t =
        view_geometry::DeviceBitmapTransfer(picture->m_nWidth, picture->m_nHeight, m_nZoom, m_nRenderMode, area,
                                            GetCenteringOffset(picture, area), m_nMode == modeFullScreen);
    if (t.direct) {
      drawn = BitBlt(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, memory, t.src.x, t.src.y, SRCCOPY);
    } else {
      // The stretch mode and colour adjustment belong to the destination DC, so they are set there
      // and not on the memory DC.
      SetRenderingMode(picture, pDC);
      drawn = StretchBlt(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, memory, t.src.x, t.src.y, t.srcSize.cx,
                         t.srcSize.cy, SRCCOPY);
    }
    // The picture's bitmap has to be out of the memory DC before that DC is deleted and before the
    // lock lets the load thread at it again.
    SelectObject(memory, previous);
  }
  if (memory) {
    DeleteDC(memory);
  }
  if (lock) {
    LeaveCriticalSection(lock);
  }
  return drawn != FALSE;
}

// Called only before a scaled transfer, since the stretch mode has no effect on a direct one.
void CMiravelView::SetRenderingMode(LoadedImage* picture, CDC* pDC) {
  // Full screen shows each picture with its own settings.
  const bool own = m_nMode == modeFullScreen;
  const LONG mode = own ? picture->m_nRenderMode : m_nRenderMode;
  HDC dc = *pDC;
  switch (mode) {
    case kRenderBlackOnWhite:
      SetStretchBltMode(dc, BLACKONWHITE);
      break;
    case kRenderColorOnColor:
      SetStretchBltMode(dc, COLORONCOLOR);
      break;
    case kRenderWhiteOnBlack:
      SetStretchBltMode(dc, WHITEONBLACK);
      break;
    case kRenderHalfTone: {
      COLORADJUSTMENT adjustment;
      // Reading the current adjustment first keeps its other fields, such as the gamma values,
      // while the four below are replaced.
      GetColorAdjustment(dc, &adjustment);
      adjustment.caBrightness = own ? picture->m_nBrightness : m_nBrightness;
      adjustment.caContrast = own ? picture->m_nContrast : m_nContrast;
      adjustment.caColorfulness = own ? picture->m_nColorfulness : m_nColorfulness;
      adjustment.caRedGreenTint = own ? picture->m_nRedGreenTint : m_nRedGreenTint;
      SetColorAdjustment(dc, &adjustment);
      SetStretchBltMode(dc, HALFTONE);
      break;
    }
    default:
      break;
  }
}

BOOL CMiravelView::OnEraseBkgnd(CDC* pDC) {
  CRect box;
  pDC->GetClipBox(&box);
  // The paint draws the picture over its own part, which is left alone:
  // blackening a window-sized picture first would be megabytes of stores.
  // While rows still arrive, and in full screen (which the paint ends, to
  // draw with the view's own geometry), all of the box goes black.
  CRect cover;
  if (CanDrawPicture() && !GetDocument()->m_bLoading && m_nMode != modeFullScreen) {
    // The paint's DC has its origin moved by the scroll position; this one
    // counts in client pixels.
    const CPoint scroll = GetPictureScrollPosition();
    // Scrolled by 50 without centring, a clip from 10 to 110 becomes picture 60 to 160, the area
    // OnDraw will compute. The cover found for it is then moved back by 50 into client pixels.
    CRect area = box;
    area.OffsetRect(scroll.x, scroll.y);
    const CRect picture(CPoint(0, 0), GetTotalSize());
    if (IntersectRect(&area, &area, &picture)) {
      cover = GetPictureCover(GetDocument()->m_pImage, area);
      cover.OffsetRect(-scroll.x, -scroll.y);
    }
  }
  EraseAround(pDC, ErasedBox(box), cover);
  // TRUE tells Windows that the background is done, so no further erase is asked for.
  return TRUE;
}

// Only the window named in wParam selects its palette as the foreground one; others take the
// background role and make do with the colours left. Full screen is skipped because ShowFullScreen
// realizes the palette on the main frame's DC.
LRESULT CMiravelView::OnRealizeImagePalette(WPARAM wParam, LPARAM) {
  LoadedImage* picture = GetDocument()->m_pImage;
  if (m_nMode == modeFullScreen || !picture || !picture->m_hPalette) {
    return 0;
  }
  const HWND foreground = reinterpret_cast<HWND>(wParam);
  CClientDC dc(this);
  HPALETTE previous = SelectPalette(dc, picture->m_hPalette, foreground != m_hWnd);
  if (previous) {
    const UINT changed = RealizePalette(dc);
    if (changed != 0 && changed != GDI_ERROR) {
      // Changed system palette entries alter how pixels already on the screen look, so the
      // document's views are repainted.
      GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
    }
    SelectPalette(dc, previous, TRUE);
  }
  return 0;
}

// Any change of activation ends full screen, before the base class acts on it. The palette is
// claimed only when this view is the one being activated, by passing its own window as the
// foreground one.
void CMiravelView::OnActivateView(BOOL activate, CView* pActivateView, CView* pDeactiveView) {
  if (m_nMode == modeFullScreen) {
    InterruptFullScreen();
  }
  CScrollView::OnActivateView(activate, pActivateView, pDeactiveView);
  if (activate && pActivateView == this) {
    OnRealizeImagePalette(reinterpret_cast<WPARAM>(m_hWnd), 0);
  }
}
