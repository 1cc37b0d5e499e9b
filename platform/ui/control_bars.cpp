// The toolbar and the status bar of a frame.
#include "platform/ui/control_bars.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

#include "platform/ui/frame_impl.h"
#include "platform/ui/resources.h"

using namespace ui_internal;

namespace {
// Separators get no such property, so reading it from them gives 0, and loops over the actions
// skip them.
const char* const kIdProperty = "commandId";

// A bar's prompt in the status bar lasts while the pointer is on the bar:
// leaving it brings the idle text back.
class FlyByEnd : public QObject {
 public:
  // The toolbar is the Qt parent, so the filter is deleted together with the widget it watches.
  FlyByEnd(QObject* parent, HWND frame, HWND bar) : QObject(parent), m_frame(frame), m_bar(bar) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Leave) {
      // Through the handles: either window may be gone by now.
      auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandle(m_bar));
      auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(m_frame));
      // The style is read when the pointer leaves, so a change made through SetBarStyle counts at
      // once.
      if (bar && target && (bar->GetBarStyle() & CBRS_FLYBY)) target->SetMessageText(IdleText().c_str());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  HWND m_frame;
  HWND m_bar;
};

// Null for a parent that is not a frame, which makes both Create methods fail early and justifies
// their later static_cast to CFrameWnd.
QMainWindow* MainWindowOf(CWnd* parent) {
  auto* frame = dynamic_cast<CFrameWnd*>(parent);
  return frame ? frame->GetFrameImpl()->main.data() : nullptr;
}
}  // namespace

// Create put a plain pointer to this bar in the frame's list; an entry left behind would point to
// a destroyed object.
CControlBar::~CControlBar() {
  if (m_pDockSite && IsWindow(m_pDockSite->m_hWnd)) {
    auto& bars = m_pDockSite->GetFrameImpl()->bars;
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  }
}

void CControlBar::EnableDocking(DWORD dockStyle) {
  m_dwDockStyle = dockStyle;
  if (auto* toolbar = qobject_cast<QToolBar*>(GetWidget())) {
    // With no alignment bit the set stays empty and the bar can be neither moved nor floated.
    // CBRS_ALIGN_LEFT | CBRS_ALIGN_TOP allows two areas and turns both abilities on.
    Qt::ToolBarAreas areas;
    if (dockStyle & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
    if (dockStyle & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
    if (dockStyle & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
    if (dockStyle & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
    toolbar->setAllowedAreas(areas);
    toolbar->setMovable(areas != Qt::NoToolBarArea);
    toolbar->setFloatable(areas != Qt::NoToolBarArea);
  }
}

void CControlBar::SetBarStyle(DWORD style) {
  m_dwStyle = style;
  if (auto* toolbar = qobject_cast<QToolBar*>(GetWidget())) {
    for (QAction* action : toolbar->actions()) {
      const UINT id = action->property(kIdProperty).toUInt();
      if (id) action->setToolTip((style & CBRS_TOOLTIPS) ? QString::fromStdString(CommandTooltip(id)) : QString());
    }
  }
}

BOOL CControlBar::IsVisible() const {
  QWidget* widget = GetWidget();
  // A bar that is not hidden itself counts as visible even while its frame is hidden, which
  // isVisible would deny.
  return widget && !widget->isHidden() ? TRUE : FALSE;
}

BOOL CControlBar::IsDockedTopOrBottom() const {
  QWidget* widget = GetWidget();
  auto* toolbar = qobject_cast<QToolBar*>(widget);
  if (!toolbar) return widget ? TRUE : FALSE;  // the status bar lies along the bottom
  QMainWindow* main = m_pDockSite ? m_pDockSite->GetFrameImpl()->main.data() : nullptr;
  // A floating bar takes no room along an edge, so it is ruled out before its area is asked for.
  if (!main || toolbar->isFloating()) return FALSE;
  const Qt::ToolBarArea area = main->toolBarArea(toolbar);
  return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea ? TRUE : FALSE;
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD style, UINT id) {
  QMainWindow* main = MainWindowOf(pParentWnd);
  if (!main) return FALSE;
  auto* toolbar = new QToolBar(main);
  toolbar->setObjectName(QString("bar%1").arg(id));
  // The bar stays fixed until EnableDocking names the edges it may go to.
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  m_dwStyle = style;
  m_nBarId = id;
  m_pDockSite = static_cast<CFrameWnd*>(pParentWnd);
  main->addToolBar(Qt::TopToolBarArea, toolbar);
  AttachWidget(toolbar);
  toolbar->installEventFilter(new FlyByEnd(toolbar, pParentWnd->m_hWnd, m_hWnd));
  m_pDockSite->GetFrameImpl()->bars.push_back(this);
  // The main window would show the bar along with itself, so a bar without WS_VISIBLE must be
  // hidden explicitly.
  if (!(style & WS_VISIBLE)) toolbar->hide();
  return TRUE;
}

// Opens the strip to count its images and leaves its path and image size on the widget, where
// SetButtons picks them up. It must therefore run before SetButtons for the buttons to get icons.
BOOL CToolBar::LoadBitmap(UINT idBitmap) {
  auto* toolbar = qobject_cast<QToolBar*>(GetWidget());
  const BitmapResource* bitmap = FindBitmap(idBitmap);
  if (!toolbar || !bitmap) return FALSE;
  QImage strip(QString::fromStdString(bitmap->path));
  if (strip.isNull() || bitmap->imageWidth <= 0 || bitmap->imageHeight <= 0) return FALSE;
  // Whole images count: a strip 130 pixels wide with images of 16 gives 8. A strip narrower than
  // one image gives 0, and the call returns FALSE.
  m_nImages = strip.width() / bitmap->imageWidth;
  toolbar->setIconSize(QSize(bitmap->imageWidth, bitmap->imageHeight));
  toolbar->setProperty("stripPath", QString::fromStdString(bitmap->path));
  toolbar->setProperty("imageWidth", bitmap->imageWidth);
  toolbar->setProperty("imageHeight", bitmap->imageHeight);
  return m_nImages > 0 ? TRUE : FALSE;
}

// Fills m_ids and the toolbar's actions in step, separators included, so that one index serves
// both; ButtonAt relies on this.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  auto* toolbar = qobject_cast<QToolBar*>(GetWidget());
  if (!toolbar || !ids || count < 0) return FALSE;
  const QImage strip(toolbar->property("stripPath").toString());
  const int w = toolbar->property("imageWidth").toInt(), h = toolbar->property("imageHeight").toInt();
  toolbar->clear();
  m_ids.assign(ids, ids + count);
  // Counts buttons, not entries. For ids {101, 0, 102} the separator uses up no image, so 102
  // takes image 1, cut from x = 16 when images are 16 wide.
  int image = 0;
  const HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : nullptr;
  for (int i = 0; i < count; ++i) {
    const UINT id = ids[i];
    if (id == 0) {
      toolbar->addSeparator();
      continue;
    }
    QIcon icon;
    // A button past the last image, or one made without a loaded strip, gets an empty icon but
    // still works.
    if (!strip.isNull() && image < m_nImages) icon = QIcon(QPixmap::fromImage(strip.copy(image * w, 0, w, h)));
    ++image;
    QAction* action = toolbar->addAction(icon, QString::fromStdString(CommandTooltip(id)));
    action->setProperty(kIdProperty, id);
    action->setToolTip((m_dwStyle & CBRS_TOOLTIPS) ? QString::fromStdString(CommandTooltip(id)) : QString());
    // Captures the frame's handle instead of its pointer and looks the frame up at each click.
    QObject::connect(action, &QAction::triggered, action, [frame, id] {
      if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(frame))) PostFrameCommand(target, id);
    });
    // The handler uses this, so its context is the bar's own filter object: Qt drops the
    // connection when that object is destroyed.
    QObject::connect(action, &QAction::hovered, GetImpl()->filter.get(), [this, frame, id] {
      auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(frame));
      if (target && (m_dwStyle & CBRS_FLYBY)) target->SetMessageText(CommandPrompt(id).c_str());
    });
  }
  return TRUE;
}

// Asks the frame about each command and copies the answer to the button. setChecked emits toggled,
// not triggered, so a refresh posts no command.
void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL disableIfNoHandler) {
  (void)disableIfNoHandler;
  auto* toolbar = qobject_cast<QToolBar*>(GetWidget());
  if (!toolbar || !pTarget) return;
  for (QAction* action : toolbar->actions()) {
    const UINT id = action->property(kIdProperty).toUInt();
    if (!id) continue;
    CCmdUI ui;
    ui.m_nID = id;
    pTarget->UpdateCommand(&ui);
    action->setEnabled(ui.m_bEnabled);
    // Comes before setChecked, which needs a checkable action. Once checkable, a button stays so,
    // and a later m_nCheck of 0 just unchecks it.
    action->setCheckable(ui.m_nCheck != 0 || action->isCheckable());
    action->setChecked(ui.m_nCheck != 0);
  }
}

namespace {
// The index counts separators too. An index outside the ids or the actions gives null, which the
// callers report as FALSE.
QAction* ButtonAt(QWidget* widget, const std::vector<UINT>& ids, int index) {
  auto* toolbar = qobject_cast<QToolBar*>(widget);
  if (!toolbar || index < 0 || index >= static_cast<int>(ids.size())) return nullptr;
  const QList<QAction*> actions = toolbar->actions();
  return index < actions.size() ? actions[index] : nullptr;
}
}  // namespace

BOOL CToolBar::IsButtonEnabled(int index) const {
  QAction* action = ButtonAt(GetWidget(), m_ids, index);
  return action && action->isEnabled() ? TRUE : FALSE;
}

BOOL CToolBar::IsButtonChecked(int index) const {
  QAction* action = ButtonAt(GetWidget(), m_ids, index);
  return action && action->isChecked() ? TRUE : FALSE;
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD style, UINT id) {
  QMainWindow* main = MainWindowOf(pParentWnd);
  if (!main) return FALSE;
  auto* status = new QStatusBar(main);
  status->setSizeGripEnabled(true);
  // The main window takes ownership of the status bar and deletes the one it had before.
  main->setStatusBar(status);
  m_dwStyle = style;
  m_nBarId = id;
  m_pDockSite = static_cast<CFrameWnd*>(pParentWnd);
  AttachWidget(status);
  m_pDockSite->GetFrameImpl()->bars.push_back(this);
  if (!(style & WS_VISIBLE)) status->hide();
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  auto* status = qobject_cast<QStatusBar*>(GetWidget());
  if (!status || !ids || count <= 0) return FALSE;
  // Deleted at once, not later: the new labels reuse the names pane0, pane1 and so on, and the
  // pane methods find a label by its name.
  for (QLabel* old : status->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) delete old;
  m_ids.assign(ids, ids + count);
  for (int i = 0; i < count; ++i) {
    auto* pane = new QLabel(status);
    pane->setObjectName(QString("pane%1").arg(i));
    if (ids[i] == 0) {
      pane->setText(QString::fromStdString(IdleText()));
      // Stretch 1 gives this pane the spare width. The others are permanent widgets at the right
      // end, which Qt's temporary messages do not cover.
      status->addWidget(pane, 1);
    } else {
      pane->setText(QString::fromStdString(LoadStringResource(ids[i])));
      status->addPermanentWidget(pane);
    }
  }
  return TRUE;
}

// The index is the position in the ids given to SetIndicators; without a label of that name the
// result is FALSE. Null text empties the pane.
BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update) {
  (void)update;
  QWidget* widget = GetWidget();
  auto* pane = widget ? widget->findChild<QLabel*>(QString("pane%1").arg(index)) : nullptr;
  if (!pane) return FALSE;
  pane->setText(QString::fromUtf8(text ? text : ""));
  return TRUE;
}

// An empty string can mean an empty pane or no such pane.
std::string CStatusBar::GetPaneText(int index) const {
  QWidget* widget = GetWidget();
  auto* pane = widget ? widget->findChild<QLabel*>(QString("pane%1").arg(index)) : nullptr;
  return pane ? pane->text().toStdString() : std::string();
}
