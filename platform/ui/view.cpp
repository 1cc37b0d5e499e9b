// CView and CScrollView: the view's widget inside its child frame, painting
// through OnPrepareDC and OnDraw, and scrolling in device pixels.
#include "platform/ui/view.h"

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ui/doc_template.h"
#include "platform/ui/frame_impl.h"
#include "platform/ui/window_impl.h"

using namespace ui_internal;

namespace {

// The scroll view's widget: a scroll area whose viewport is the client area
// and whose bars report to the view.
class ScrollArea : public QAbstractScrollArea {
 public:
  // With the as-needed policy Qt shows a bar only while its range is not empty, so the ranges set
  // in UpdateBars also decide which bars are visible.
  explicit ScrollArea(CScrollView* view) : m_view(view) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Moved(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Moved(); });
  }
  // The widget can outlive its view; once the pointer is cleared, a bar that still moves reports
  // to nobody instead of to a deleted view.
  void Forget() { m_view = nullptr; }
  QSize sizeHint() const override { return QSize(100, 100); }

 private:
  void Moved() {
    if (m_view) m_view->OnScrollBarsMoved();
  }
  CScrollView* m_view;
};

// Qt must not fill the client before a paint, since the view supplies each pixel itself. Mouse
// tracking delivers moves with no button held, and strong focus lets both a click and Tab give the
// view the keyboard.
void PrepareClient(QWidget* client) {
  client->setAttribute(Qt::WA_OpaquePaintEvent);
  client->setAttribute(Qt::WA_NoSystemBackground);
  client->setAutoFillBackground(false);
  client->setMouseTracking(true);
  client->setFocusPolicy(Qt::StrongFocus);
}

// An MDI child frame is tried first, then a main window. Either one takes ownership of the widget;
// with neither, it stays without a parent.
void PlaceInFrame(CFrameWnd* frame, QWidget* widget) {
  if (QMdiSubWindow* sub = frame->GetFrameImpl()->sub) {
    sub->setWidget(widget);
  } else if (QMainWindow* main = frame->GetFrameImpl()->main) {
    main->setCentralWidget(widget);
  }
}

}  // namespace

CView::CView() = default;

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

// Only the view that becomes active takes the focus; the call for a view losing activation changes
// nothing here.
void CView::OnActivateView(BOOL activate, CView* pActivateView, CView*) {
  if (activate && pActivateView == this) {
    if (QWidget* client = GetClientWidget()) client->setFocus();
  }
}

void CView::OnPrepareDC(CDC*, void*) {}

BOOL CView::OnCmdMsg(UINT id, CCmdUI* pCmdUI) {
  if (DispatchOwnCommand(id, pCmdUI)) return TRUE;
  return m_pDocument ? m_pDocument->DispatchOwnCommand(id, pCmdUI) : FALSE;
}

// The view joins its document before WM_CREATE is sent, so a create handler already runs with the
// document attached. A handler that answers -1 makes the creation fail.
BOOL CView::CreateInFrame(CFrameWnd* pFrame, CCreateContext* pContext) {
  if (!pFrame) return FALSE;
  auto* widget = new QWidget;
  PrepareClient(widget);
  PlaceInFrame(pFrame, widget);
  GetImpl()->paints = true;
  AttachWidget(widget);
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  return SendMessage(WM_CREATE, 0, 0) == -1 ? FALSE : TRUE;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  if (!dc.m_hDC) return;
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnDestroy() {
  // The frame has to drop its active view here, because PostNcDestroy deletes this object and
  // would leave the frame a dangling pointer.
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
    frame->SetActiveView(nullptr, FALSE);
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// Views must therefore be allocated with new, and nothing may touch one after this call.
void CView::PostNcDestroy() { delete this; }

// ---- Scroll view ---------------------------------------------------------------------

const SIZE CScrollView::sizeDefault{0, 0};

CScrollView::CScrollView() = default;

CScrollView::~CScrollView() {
  if (auto* area = dynamic_cast<ScrollArea*>(GetWidget())) area->Forget();
}

BOOL CScrollView::CreateInFrame(CFrameWnd* pFrame, CCreateContext* pContext) {
  if (!pFrame) return FALSE;
  auto* area = new ScrollArea(this);
  PrepareClient(area->viewport());
  PlaceInFrame(pFrame, area);
  GetImpl()->paints = true;
  // Two widgets are attached: the scroll area, which GetWidget returns to the bar code, and its
  // viewport, which is painted as the client.
  AttachWidget(area, area->viewport());
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  return SendMessage(WM_CREATE, 0, 0) == -1 ? FALSE : TRUE;
}

void CScrollView::SetScrollSizes(int mapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_nMapMode = mapMode;
  m_totalLog = CSize(std::max<LONG>(0, sizeTotal.cx), std::max<LONG>(0, sizeTotal.cy));
  // Zero means "derive it", for each axis apart. A total of 1000 gives a page of 100 and a line of
  // 10; since the line comes from the page, an explicit page of 200 gives a line of 20.
  m_pageDev = CSize(sizePage.cx ? sizePage.cx : m_totalLog.cx / 10, sizePage.cy ? sizePage.cy : m_totalLog.cy / 10);
  m_lineDev = CSize(sizeLine.cx ? sizeLine.cx : m_pageDev.cx / 10, sizeLine.cy ? sizeLine.cy : m_pageDev.cy / 10);
  UpdateBars();
}

void CScrollView::UpdateBars() {
  auto* area = dynamic_cast<QAbstractScrollArea*>(GetWidget());
  // Sizes set before the widget exists are kept in the members and reach the bars with a later
  // call, such as the one from OnSize.
  if (!area) return;
  // Bars in device pixels; the viewport is what remains beside them.
  const double ratio = GetImpl()->Ratio();
  const QSize room = area->size() * ratio;
  const QSize total(m_totalLog.cx, m_totalLog.cy);
  const int barW = area->verticalScrollBar()->sizeHint().width(),
            barH = area->horizontalScrollBar()->sizeHint().height();
  bool needH = total.width() > room.width(), needV = total.height() > room.height();
  // One bar takes room from the other axis and can make the second necessary. With room 500 x 400,
  // bars 15 thick and a total of 490 x 600, the vertical bar is needed, which leaves 485 for 490,
  // so the horizontal one is too; the ranges end at 5 and 215.
  if (needH && !needV) needV = total.height() > room.height() - barH;
  if (needV && !needH) needH = total.width() > room.width() - barW;
  const int clientW = room.width() - (needV ? barW : 0), clientH = room.height() - (needH ? barH : 0);
  QScrollBar* h = area->horizontalScrollBar();
  QScrollBar* v = area->verticalScrollBar();
  h->setRange(0, std::max(0, total.width() - clientW));
  v->setRange(0, std::max(0, total.height() - clientH));
  // Small or empty documents derive steps of 0, which would leave the bar's buttons without
  // effect, so each step is at least 1.
  h->setPageStep(std::max(1, static_cast<int>(m_pageDev.cx)));
  v->setPageStep(std::max(1, static_cast<int>(m_pageDev.cy)));
  h->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cx)));
  v->setSingleStep(std::max(1, static_cast<int>(m_lineDev.cy)));
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  auto* area = dynamic_cast<QAbstractScrollArea*>(GetWidget());
  if (!area) return CPoint(0, 0);
  return CPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}

CPoint CScrollView::GetScrollPosition() const { return GetDeviceScrollPosition(); }

// Each bar signals its own change at once, so a move on both axes reaches OnScrollBarsMoved as two
// separate moves.
void CScrollView::ScrollToDevicePosition(POINT pt) {
  auto* area = dynamic_cast<QAbstractScrollArea*>(GetWidget());
  if (!area) return;
  // The bars clamp the position to the scrollable range.
  area->horizontalScrollBar()->setValue(pt.x);
  area->verticalScrollBar()->setValue(pt.y);
}

void CScrollView::ScrollToPosition(POINT pt) { ScrollToDevicePosition(pt); }

void CScrollView::OnScrollBarsMoved() {
  // What stays in view moves within the backing image; only the strips the
  // move uncovers are painted again (with erase), as a scrolled window is.
  const CPoint now = GetDeviceScrollPosition();
  const int dx = now.x - m_lastScroll.x, dy = now.y - m_lastScroll.y;
  // Recorded before any return below, because the full repaint also brings the image to the new
  // position.
  m_lastScroll = now;
  if (dx == 0 && dy == 0) return;
  Impl& impl = *GetImpl();
  QImage& image = impl.backing;
  const int w = image.width(), h = image.height();
  // Shifting pixels works only if the whole image is current and part of it stays in view. With an
  // area still waiting for paint, the shift would carry stale pixels out of the marked area, so
  // everything is repainted.
  if (image.isNull() || std::abs(dx) >= w || std::abs(dy) >= h || !impl.invalid.isEmpty() || impl.UpdatesLocked()) {
    Invalidate(TRUE);
    return;
  }
  const int bytes = image.depth() / 8;
  const int rowBytes = (w - std::abs(dx)) * bytes;
  // With a width of 100 and dx 30, each row copies 70 pixels from x 30 to x 0 and the strip 70 to
  // 100 is painted; with dx -30 they go from 0 to 30 and the strip is 0 to 30.
  const int fromX = dx > 0 ? dx : 0, toX = dx > 0 ? 0 : -dx;
  // Rows in the order that never reads a row already overwritten.
  for (int i = 0; i < h - std::abs(dy); ++i) {
    // With 100 rows, dy 10 fills rows 0 to 89 from 10 to 99 going down; dy -10 fills 99 to 10 from
    // 89 to 0 going up. In a purely sideways move source and target share a row, hence memmove.
    const int row = dy >= 0 ? i : h - 1 - i;
    const int fromRow = row + dy;
    std::memmove(image.scanLine(row) + toX * bytes, image.constScanLine(fromRow) + fromX * bytes,
                 static_cast<size_t>(rowBytes));
  }
  if (dx != 0) {
    RECT strip = dx > 0 ? RECT{w - dx, 0, w, h} : RECT{0, 0, -dx, h};
    InvalidateRect(&strip, TRUE);
  }
  if (dy != 0) {
    RECT strip = dy > 0 ? RECT{0, h - dy, w, h} : RECT{0, 0, w, -dy};
    InvalidateRect(&strip, TRUE);
  }
  // The moved part shows too.
  if (QWidget* client = GetClientWidget()) client->update();
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  UpdateBars();
}

void CScrollView::OnPrepareDC(CDC* pDC, void* pInfo) {
  CView::OnPrepareDC(pDC, pInfo);
  const CPoint pos = GetDeviceScrollPosition();
  // At position (30, 50) the origin becomes (-30, -50), so that document point lands on the
  // client's top left corner and OnDraw can use document coordinates throughout.
  SetViewportOrgEx(pDC->m_hDC, -pos.x, -pos.y, nullptr);
}

void CScrollView::ResizeParentToFit(BOOL shrinkOnly) {
  CFrameWnd* frame = GetParentFrame();
  if (!frame || !frame->GetWidget()) return;
  RECT rect{0, 0, m_totalLog.cx, m_totalLog.cy};
  frame->CalcWindowRect(&rect, CFrameWnd::adjustBorder);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  RECT current;
  frame->GetWindowRect(&current);
  if (shrinkOnly) {
    // Each axis is capped apart: a fitted size of 800 x 300 in a frame of 500 x 400 gives 500 x
    // 300.
    width = std::min<int>(width, current.right - current.left);
    height = std::min<int>(height, current.bottom - current.top);
  }
  // Keep the frame where it is: its position in its parent's client area.
  QWidget* widget = frame->GetWidget();
  const double ratio = frame->GetImpl()->Ratio();
  const int x = static_cast<int>(std::lround(widget->x() * ratio)),
            y = static_cast<int>(std::lround(widget->y() * ratio));
  // A top-level frame is placed in screen coordinates, a child in its parent's. Qt reports the
  // child's position in its own units, so it is scaled first: 100 at a ratio of 1.5 becomes 150.
  if (widget->isWindow()) {
    frame->MoveWindow(current.left, current.top, width, height, TRUE);
  } else {
    frame->MoveWindow(x, y, width, height, TRUE);
  }
  // The view takes its new size now, so that scrolling right after sees it.
  frame->RecalcLayout(FALSE);
  UpdateBars();
}
