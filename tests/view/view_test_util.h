// Shared pieces of the picture view tests: reaching the view's state, an
// application with a main frame and the picture template, pumping the event
// loop, and drawing a view into an image of our own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "app/miravel_app.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/gdi/surface_dc.h"
#include "platform/ui/doc_template.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

struct CMiravelViewTestAccess {
  static LONG& Zoom(CMiravelView* v) { return v->m_nZoom; }
  static LONG& RowsShown(CMiravelView* v) { return v->m_nRowsShown; }
  static BOOL& LayoutDone(CMiravelView* v) { return v->m_bLayoutDone; }
  static BOOL& LoadFailed(CMiravelView* v) { return v->m_bLoadFailed; }
  static LONG& RenderMode(CMiravelView* v) { return v->m_nRenderMode; }
  static SHORT& Brightness(CMiravelView* v) { return v->m_nBrightness; }
  static SHORT& RedGreenTint(CMiravelView* v) { return v->m_nRedGreenTint; }
  static int& Mode(CMiravelView* v) { return v->m_nMode; }
  static size_t HistoryDepth(CMiravelView* v) { return v->m_zoomHistory.size(); }
  static void ClearHistory(CMiravelView* v) { v->m_zoomHistory.clear(); }
  static CPoint PictureOrigin(CMiravelView* v) { return v->GetPictureOrigin(); }
  static const RubberBand* Band(CMiravelView* v) { return v->m_pRubberBand.get(); }
  static DWORD& NextAdvance(CMiravelView* v) { return v->m_dwNextAdvance; }
  static BOOL& LoadRequested(CMiravelView* v) { return v->m_bLoadRequested; }
  static int& BrowseSource(CMiravelView* v) { return v->m_nBrowseSource; }
  static CSize AvailableSize(CMiravelView* v) { return v->GetAvailableSize(); }
  static BOOL Erase(CMiravelView* v, CDC* dc) { return v->OnEraseBkgnd(dc); }
  static LRESULT RealizePalette(CMiravelView* v, HWND foreground) {
    return v->OnRealizeImagePalette(reinterpret_cast<WPARAM>(foreground), 0);
  }
};

namespace view_test {

using Access = CMiravelViewTestAccess;

// Runs the event loop until `done` or the timeout; false on the timeout.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The frameless window that full screen paints on, or null while none shows.
inline QWidget* Surface() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowFlags().testFlag(Qt::FramelessWindowHint)) return widget;
  }
  return nullptr;
}

inline QImage SurfaceImage() {
  QWidget* surface = Surface();
  return surface ? surface->grab().toImage() : QImage();
}

// A colour as 0xRRGGBB, through the system palette on a palette display.
inline std::uint32_t ColorAt(const QImage& image, int x, int y) {
  if (image.format() == QImage::Format_Indexed8) {
    return SystemPaletteColorTable()[image.pixelIndex(x, y)] & 0xFFFFFF;
  }
  return image.pixel(x, y) & 0xFFFFFF;
}

// What a repaint of the whole client area gives: the erase, then OnDraw.
// The image starts white, so that what neither painted shows.
// With a clip box, only that part is repainted, as for a partial update.
// `overBlack`: all of the clip box is blackened in place of the erase.
inline QImage Render(CMiravelView* view, const RECT* clip = nullptr, bool overBlack = false) {
  CRect client;
  view->GetClientRect(&client);
  // A clip box beyond the client area stands for a view scrolled there.
  const int width = clip ? std::max<int>(client.Width(), clip->right) : client.Width();
  const int height = clip ? std::max<int>(client.Height(), clip->bottom) : client.Height();
  QImage image = CreateBackingImage(width, height);
  image.fill(image.format() == QImage::Format_Indexed8 ? 255u : 0xFFFFFFFFu);
  HDC dc = clip ? CreateSurfaceDC(&image, *clip) : CreateSurfaceDC(&image);
  {
    CDC cdc(dc);
    if (overBlack) {
      BitBlt(dc, 0, 0, width, height, nullptr, 0, 0, BLACKNESS);
    } else {
      Access::Erase(view, &cdc);
    }
    // As the paint does: the erase in client coordinates, the drawing
    // where the view puts its origin.
    view->OnPrepareDC(&cdc);
    view->OnDraw(&cdc);
  }
  DeleteDC(dc);
  return image;
}

// The application, its main frame (with bars) and the picture template.
class ViewFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterResources(); }

  void SetUp() override {
    m_frame = new CMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    m_app.m_pMainWnd = m_frame;
    m_frame->MoveWindow(0, 0, 1100, 850, FALSE);
    m_frame->ShowWindow(SW_SHOWNORMAL);
    m_template = new CMultiDocTemplate(IDR_MIRAVELTYPE, RUNTIME_CLASS(CMiravelDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CMiravelView));
    m_app.AddDocTemplate(m_template);
    PumpFor(20);
  }

  void TearDown() override {
    m_app.CloseAllDocuments(TRUE);
    PumpFor(20);
    if (m_app.m_pMainWnd) m_frame->DestroyWindow();
    m_app.m_pMainWnd = nullptr;
    PumpFor(20);
  }

  std::string WriteJpeg(const std::string& name, const testing_support::RawPicture& picture, int quality = 85) {
    return m_home.WriteFile(name, testing_support::EncodeJpeg(picture, quality));
  }

  CMiravelDoc* Open(const std::string& path) {
    return static_cast<CMiravelDoc*>(m_template->OpenDocumentFile(path.c_str()));
  }

  static CMiravelView* ViewOf(CMiravelDoc* doc, int index = 0) {
    auto it = doc->GetViews().begin();
    std::advance(it, index);
    return static_cast<CMiravelView*>(*it);
  }

  bool WaitLoaded(CMiravelDoc* doc) {
    return PumpUntil([doc] { return !doc->m_bLoading; });
  }

  // Two documents opened without pumping: the first stays loading (its end
  // is not delivered), so the second's view does not wait for its size.
  // The second is returned; its size is known once WaitForSize returns.
  CMiravelDoc* OpenBehindALoadingOne(const std::string& name, const testing_support::RawPicture& picture) {
    m_loadingFirst = Open(WriteJpeg("first.jpg", testing_support::PhotoLikePicture(64, 48)));
    return m_loadingFirst ? Open(WriteJpeg(name, picture)) : nullptr;
  }
  // Waits until the decode has counted `rows` rows in; without pumping,
  // the posted end of the load stays queued and the document loading.
  static void WaitForRowsDone(const CMiravelDoc* doc, LONG rows) {
    for (int i = 0; i < 30000 && doc->m_pContext->m_nRowsDone < rows; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static void WaitForSize(const CMiravelDoc* doc) {
    for (int i = 0; i < 30000 && doc->m_pImage->m_nHeight == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Sizes the main frame so that a child frame's view could be area.cx x area.cy.
  void SetAvailableArea(CMiravelView* view, SIZE area) {
    const CSize now = Access::AvailableSize(view);
    CRect r;
    m_frame->GetWindowRect(&r);
    m_frame->MoveWindow(r.left, r.top, r.Width() + area.cx - now.cx, r.Height() + area.cy - now.cy, TRUE);
    PumpFor(20);
  }

  bool IsTicking(CMiravelView* view) const {
    for (CMiravelView* v : m_frame->GetTickingViews()) {
      if (v == view) return true;
    }
    return false;
  }

  testing_support::TempHome m_home;
  testing_support::MessageBoxRecorder m_boxes;
  CMiravelApp m_app;
  CMainFrame* m_frame = nullptr;            // deletes itself with its window
  CMultiDocTemplate* m_template = nullptr;  // owned by the application
  CMiravelDoc* m_loadingFirst = nullptr;    // OpenBehindALoadingOne's first document
};

}  // namespace view_test
