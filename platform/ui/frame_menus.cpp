// The frame's menu bar from a menu resource, its update when a menu opens,
// the recent-file entries and window list, prompts, and the accelerators.
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

#include "platform/ui/control_bars.h"
#include "platform/ui/frame_impl.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"

using namespace ui_internal;

namespace {

// Turns menu resources into Qt actions that carry their command id as a property. Opening a popup
// runs UpdateMenu, which first rebuilds the generated entries and then asks the frame for the
// state of each command. Choosing a command or pressing its accelerator goes through
// PostFrameCommand, which runs it on a later turn of the event loop. The handlers keep window
// handles and look the frame up again when they fire, so they hold no pointer to a frame that may
// be gone.
constexpr UINT kFirstRecentFile = 57616;
constexpr UINT kWindowNew = 57648;
constexpr UINT kFirstChildWindow = 0xFF00;  // the window list's entries
const char* const kIdProperty = "commandId";
const char* const kGeneratedProperty = "generated";  // recent files, window list

// An action without the property gives 0, which UpdateMenu takes as "not a command"; separators,
// submenus and window list entries rely on that.
UINT ActionId(const QAction* action) { return action->property(kIdProperty).toUInt(); }

QAction* MakeAction(QMenu* menu, const QString& text, UINT id, CFrameWnd* frame) {
  auto* action = menu->addAction(text);
  action->setProperty(kIdProperty, id);
  const HWND hwnd = frame->m_hWnd;
  QObject::connect(action, &QAction::triggered, action, [hwnd, id] {
    if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) PostFrameCommand(target, id);
  });
  QObject::connect(action, &QAction::hovered, action, [hwnd, id] {
    if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) {
      target->SetMessageText(CommandPrompt(id).c_str());
    }
  });
  return action;
}

// The recent-file entries stand where the first entry's id is in the menu.
void RefreshRecentFiles(QMenu* menu, CFrameWnd* frame) {
  QAction* anchor = nullptr;
  for (QAction* action : menu->actions()) {
    // This test must come before the id test: the first generated entry has the same id as the
    // anchor and would otherwise be mistaken for it on the next opening.
    if (action->property(kGeneratedProperty).toString() == "recent") {
      menu->removeAction(action);
      // removeAction takes the entry out at once, while the object itself lives until control
      // returns to the event loop.
      action->deleteLater();
    } else if (ActionId(action) == kFirstRecentFile) {
      anchor = action;
    }
  }
  if (!anchor) return;
  CWinApp* app = AfxGetApp();
  CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
  const int count = list ? list->GetCount() : 0;
  // The anchor stays in the menu even when hidden, since it marks where the entries go. With an
  // empty list it is shown, disabled.
  anchor->setVisible(count == 0);
  anchor->setEnabled(false);
  if (count == 0) return;
  const QList<QAction*> actions = menu->actions();
  const qsizetype at = actions.indexOf(anchor);
  // Null when the anchor is the last item; insertAction then appends.
  QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
  for (int i = 0; i < count; ++i) {
    auto* entry = MakeAction(menu, QString::fromStdString(list->GetDisplayName(i)),
                             kFirstRecentFile + static_cast<UINT>(i), frame);
    entry->setProperty(kGeneratedProperty, "recent");
    // MakeAction has put the entry at the end of the menu, so it is moved. Inserting each one
    // before the same action keeps the list's order: three files get ids 57616, 57617 and 57618
    // from top to bottom.
    menu->removeAction(entry);
    menu->insertAction(before, entry);
  }
}

// The popup with "&New Window" lists the child windows after a separator.
void RefreshWindowList(QMenu* menu, CFrameWnd* frame) {
  bool isWindowMenu = false;
  for (QAction* action : menu->actions()) {
    if (action->property(kGeneratedProperty).toString() == "window") {
      menu->removeAction(action);
      action->deleteLater();
    } else if (ActionId(action) == kWindowNew) {
      isWindowMenu = true;
    }
  }
  auto* main = dynamic_cast<CMDIFrameWnd*>(frame);
  // Old entries are already removed here, so a menu whose last child window has closed is left
  // without a stale list.
  if (!isWindowMenu || !main) return;
  const auto children = main->GetChildFrames();
  if (children.empty()) return;
  menu->addSeparator()->setProperty(kGeneratedProperty, "window");
  // Nine windows are listed; the active one is always among them (the
  // ninth when it comes later), and the others are reached through
  // "More Windows...".
  std::vector<CMDIChildWnd*> listed(children.begin(), children.begin() + std::min<size_t>(children.size(), 9));
  CMDIChildWnd* active = main->MDIGetActive();
  // With twelve children and the eleventh active, the menu shows the first eight and then the
  // eleventh.
  if (active && std::find(listed.begin(), listed.end(), active) == listed.end()) listed.back() = active;
  const HWND mainHandle = main->m_hWnd;
  int number = 1;
  for (CMDIChildWnd* child : listed) {
    const QString title = child->GetWidget() ? child->GetWidget()->windowTitle() : QString();
    // The title is substituted last, so a "%1" inside it is not taken for a placeholder. The digit
    // after & gives each entry its mnemonic, 1 to 9.
    auto* entry = menu->addAction(QString("&%1 %2").arg(number++).arg(title));
    entry->setProperty(kGeneratedProperty, "window");
    entry->setCheckable(true);
    entry->setChecked(active == child);
    const HWND childHandle = child->m_hWnd;
    QObject::connect(entry, &QAction::triggered, entry, [childHandle, mainHandle] {
      auto* target = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(mainHandle));
      if (CWnd* window = CWnd::FromHandle(childHandle); target && window) target->MDIActivate(window);
    });
  }
  if (children.size() > listed.size()) {
    auto* more = menu->addAction(QString::fromUtf8(kMoreWindowsText));
    more->setProperty(kGeneratedProperty, "window");
    // Queued: the dialog runs its own loop, which must not start inside the menu's.
    QObject::connect(more, &QAction::triggered, more, [mainHandle] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [mainHandle] {
            if (auto* target = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandle(mainHandle))) target->SelectWindowDialog();
          },
          Qt::QueuedConnection);
    });
  }
}

void UpdateMenu(QMenu* menu, CFrameWnd* frame) {
  // Both refreshes precede the loop, so that new recent-file entries get their state in the same
  // pass.
  RefreshRecentFiles(menu, frame);
  RefreshWindowList(menu, frame);
  for (QAction* action : menu->actions()) {
    const UINT id = ActionId(action);
    if (id == 0 || action->isSeparator() || action->menu()) continue;
    // The anchor's state was set by RefreshRecentFiles and must not be replaced by the command's.
    // Generated entries with this id do go on to the update.
    if (id == kFirstRecentFile && !action->property(kGeneratedProperty).isValid()) continue;
    CCmdUI ui;
    ui.m_nID = id;
    frame->UpdateCommand(&ui);
    action->setEnabled(ui.m_bEnabled);
    // Checkable is set before checked, as Qt shows a check mark just on checkable actions. An
    // action that was checkable stays so when its check goes off.
    action->setCheckable(ui.m_nCheck != 0 || action->isCheckable());
    action->setChecked(ui.m_nCheck != 0);
    if (ui.m_bTextSet) action->setText(QString::fromStdString(ui.m_strText));
  }
}

void AddItems(QMenu* menu, const std::vector<MenuItem>& items, CFrameWnd* frame) {
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
      // Each nested popup connects its own aboutToShow, so a submenu is updated when it opens and
      // not along with its parent.
      AddItems(sub, item.popup, frame);
    } else {
      MakeAction(menu, QString::fromStdString(item.text), item.id, frame);
    }
  }
  const HWND hwnd = frame->m_hWnd;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, hwnd] {
    if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) UpdateMenu(menu, target);
  });
  // Hovering replaced the status text with command prompts; closing the menu puts the idle text
  // back.
  QObject::connect(menu, &QMenu::aboutToHide, menu, [hwnd] {
    if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) target->SetMessageText(IdleText().c_str());
  });
}

}  // namespace

namespace ui_internal {

void BuildMenuBar(CFrameWnd* frame, UINT id) {
  auto* impl = frame->GetFrameImpl();
  QMainWindow* main = impl->main;
  if (!main) return;
  const std::vector<MenuItem>* menu = FindMenu(id);
  // An unknown id is turned away before the bar is cleared, so the menu shown now stays.
  if (!menu || impl->menuId == id) return;
  impl->menuId = id;
  QMenuBar* bar = main->menuBar();
  bar->clear();
  // Clearing the bar removes the actions, but the QMenu objects remain its children and would pile
  // up with each switch of menu.
  for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  for (const MenuItem& popup : *menu) {
    if (popup.popup.empty()) continue;  // only popups stand on the bar
    QMenu* sub = bar->addMenu(QString::fromStdString(popup.text));
    AddItems(sub, popup.popup, frame);
  }
}

void InstallAccelerators(CFrameWnd* frame, UINT id) {
  auto* impl = frame->GetFrameImpl();
  QMainWindow* main = impl->main;
  const std::vector<Accelerator>* table = FindAccelerators(id);
  if (!main || !table) return;
  // Emptying the vector deletes the previous shortcuts. It happens after the table was found, so
  // an id without accelerators leaves the old ones working.
  impl->shortcuts.clear();
  const HWND hwnd = frame->m_hWnd;
  for (const Accelerator& accelerator : *table) {
    auto shortcut = std::make_unique<QShortcut>(QKeySequence(QString::fromStdString(accelerator.key)), main);
    shortcut->setContext(Qt::WindowShortcut);
    const UINT command = accelerator.id;
    QObject::connect(shortcut.get(), &QShortcut::activated, main, [hwnd, command] {
      if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) PostFrameCommand(target, command);
    });
    impl->shortcuts.push_back(std::move(shortcut));
  }
}

// The frame's widget is the context of the queued call, so Qt drops the call if the widget is
// destroyed first.
void PostFrameCommand(CFrameWnd* frame, UINT id) {
  const HWND hwnd = frame->m_hWnd;
  // After the menu has closed: the command may change the menu bar.
  QMetaObject::invokeMethod(
      frame->GetWidget(),
      [hwnd, id] {
        if (auto* target = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd))) target->ExecuteCommand(id);
      },
      Qt::QueuedConnection);
}

}  // namespace ui_internal
