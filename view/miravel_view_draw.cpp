// CMiravelView's drawing: the picture at the current zoom in the chosen
// rendering mode, the waiting text, the black background and the picture's
// palette.
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"
#include "view/miravel_view_geometry.h"

void CMiravelView::OnDraw(CDC* pDC) {
  if (m_nMode == modeFullScreen) {
    if (m_dwNextAdvance != 0) {
      if (CMainFrame* mainFrame = GetMainFrame()) {
        mainFrame->RemoveTickingView(this);
      }
    }
    InterruptFullScreen();
  }
  CMiravelDoc* doc = GetDocument();
  LoadedImage* picture = doc->m_pImage;
  const bool drawable = m_bLayoutDone && picture && picture->m_bHasPixels && (!doc->m_bLoading || m_nRowsShown != 0);
  if (drawable) {
    CRect area;
    pDC->GetClipBox(&area);
    DrawPicture(picture, pDC, area);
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

void CMiravelView::DrawPicture(LoadedImage* picture, CDC* pDC, const RECT& area) {
  if (picture->m_hBitmap) {
    DrawDeviceBitmap(picture, pDC, area);
  } else {
    DrawDib(picture, pDC, area);
  }
}

CPoint CMiravelView::GetCenteringOffset(LoadedImage* picture, const RECT& area) const {
  if (m_nMode != modeFullScreen) {
    return CPoint(0, 0);
  }
  return view_geometry::CenteringOffset(picture->m_nWidth, picture->m_nHeight, m_nZoom, area);
}

void CMiravelView::DrawDib(LoadedImage* picture, CDC* pDC, const RECT& area) {
  if (!picture->m_pBits || !picture->m_pBitmapInfo) {
    return;
  }
  HDC dc = *pDC;
  HPALETTE previous = nullptr;
  if (picture->m_hPalette) {
    previous = SelectPalette(dc, picture->m_hPalette, TRUE);
  }
  const LONG w = picture->m_nWidth;
  const LONG h = picture->m_nHeight;
  const view_geometry::PictureTransfer t = view_geometry::DibTransfer(
      w, h, m_nZoom, m_nRenderMode, area, GetCenteringOffset(picture, area), m_nMode == modeFullScreen);
  if (t.direct) {
    SetDIBitsToDevice(dc, t.dest.x, t.dest.y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                      static_cast<UINT>(h), picture->m_pBits, picture->m_pBitmapInfo, DIB_RGB_COLORS);
  } else {
    SetRenderingMode(picture, pDC);
    StretchDIBits(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, t.src.x, t.src.y, t.srcSize.cx, t.srcSize.cy,
                  picture->m_pBits, picture->m_pBitmapInfo, DIB_RGB_COLORS, SRCCOPY);
  }
  if (picture->m_hPalette) {
    SelectPalette(dc, previous, TRUE);
  }
}

void CMiravelView::DrawDeviceBitmap(LoadedImage* picture, CDC* pDC, const RECT& area) {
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
  HBITMAP previous = SelectObject(memory, picture->m_hBitmap);
  const view_geometry::PictureTransfer t =
      view_geometry::DeviceBitmapTransfer(picture->m_nWidth, picture->m_nHeight, m_nZoom, m_nRenderMode, area,
                                          GetCenteringOffset(picture, area), m_nMode == modeFullScreen);
  if (t.direct) {
    BitBlt(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, memory, t.src.x, t.src.y, SRCCOPY);
  } else {
    SetRenderingMode(picture, pDC);
    StretchBlt(dc, t.dest.x, t.dest.y, t.destSize.cx, t.destSize.cy, memory, t.src.x, t.src.y, t.srcSize.cx,
               t.srcSize.cy, SRCCOPY);
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
  if (lock) {
    LeaveCriticalSection(lock);
  }
}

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
  BitBlt(*pDC, box.left, box.top, box.Width() + 1, box.Height() + 1, nullptr, 0, 0, BLACKNESS);
  return TRUE;
}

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
      GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
    }
    SelectPalette(dc, previous, TRUE);
  }
  return 0;
}

void CMiravelView::OnActivateView(BOOL activate, CView* pActivateView, CView* pDeactiveView) {
  if (m_nMode == modeFullScreen) {
    InterruptFullScreen();
  }
  CScrollView::OnActivateView(activate, pActivateView, pDeactiveView);
  if (activate && pActivateView == this) {
    OnRealizeImagePalette(reinterpret_cast<WPARAM>(m_hWnd), 0);
  }
}
