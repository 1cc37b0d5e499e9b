// The MDI frame, child frames and views: the command route with update
// handlers, menus and toolbar, documents and their windows, geometry and
// painting through the backing image.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>

#include "platform/ui/window_impl.h"
#include "tests/ui/frame_fixture.h"

namespace ui_test {
namespace {

// Looks the command up as a user would find it: in a menu now on the bar, after that menu has
// updated, among its visible entries. Gives null when there is none. Each call updates menus
// again, so a state changed in between shows in the next result. An action without the property
// reads as 0, so `id` must not be 0.
QAction* MenuAction(CFrameWnd* frame, UINT id) {
  auto* main = qobject_cast<QMainWindow*>(frame->GetWidget());
  for (QMenu* menu : main->menuBar()->findChildren<QMenu*>()) {
    // findChildren also finds submenus and menus that are not on the bar at the moment; those are
    // passed over.
    if (!main->menuBar()->actions().contains(menu->menuAction())) continue;
    // The menu updates when it opens.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    for (QAction* action : menu->actions()) {
      if (action->isVisible() && action->property("commandId").toUInt() == id) return action;
    }
  }
  return nullptr;
}

QStringList MenuTitles(CFrameWnd* frame) {
  QStringList titles;
  for (QAction* action : qobject_cast<QMainWindow*>(frame->GetWidget())->menuBar()->actions()) titles << action->text();
  return titles;
}

// Sends a fresh CCmdUI along the command route and returns what the handlers left in it, without
// running the command.
CCmdUI Update(CFrameWnd* frame, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  frame->UpdateCommand(&ui);
  return ui;
}

TEST_F(FrameTest, CommandsTakeTheActiveChainInOrder) {
  // No picture window: the main frame, then the application.
  EXPECT_FALSE(Update(m_frame, kCmdView).m_bEnabled);
  EXPECT_TRUE(m_frame->ExecuteCommand(kCmdApp));
  EXPECT_EQ(m_app.log, (std::vector<std::string>{"app"}));

  TestDoc* doc = Open("/pics/boat.jpg");
  TestView* view = ViewOf(doc);
  ASSERT_TRUE(view);
  // The document takes kCmdView as well, so this loop proves the order: one entry in each log
  // means that each command stopped at its first taker.
  for (UINT id : {kCmdView, kCmdDoc, kCmdFrame, kCmdApp}) EXPECT_TRUE(m_frame->ExecuteCommand(id));
  EXPECT_EQ(view->log, (std::vector<std::string>{"view"}));  // the view first, though the document has it too
  EXPECT_EQ(doc->log, (std::vector<std::string>{"doc"}));
  EXPECT_EQ(m_frame->log, (std::vector<std::string>{"main"}));
  // The first entry dates from the call before the document was opened.
  EXPECT_EQ(m_app.log, (std::vector<std::string>{"app", "app"}));

  // Update handlers decide; an id nothing takes is disabled.
  CCmdUI ui = Update(m_frame, kCmdView);
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_EQ(ui.m_nCheck, 1);
  view->viewEnabled = false;
  EXPECT_FALSE(Update(m_frame, kCmdView).m_bEnabled);
  EXPECT_FALSE(m_frame->ExecuteCommand(kCmdView));  // a disabled command does not run
  // Still the one entry from the loop above, so the refused command did not reach the handler.
  EXPECT_EQ(view->log.size(), 1u);
  EXPECT_TRUE(Update(m_frame, kCmdDoc).m_bEnabled);  // a handler and no update handler
  EXPECT_FALSE(Update(m_frame, kCmdNobody).m_bEnabled);
  EXPECT_FALSE(m_frame->ExecuteCommand(kCmdNobody));
}

TEST_F(FrameTest, MenusFollowTheActiveChildAndUpdateWhenOpened) {
  EXPECT_EQ(MenuTitles(m_frame), (QStringList{"&File", "&View"}));
  TestDoc* doc = Open("/pics/boat.jpg");
  // An active child brings the bar with "&Window"; without one the main frame's own two menus
  // return, as the end of the test checks.
  EXPECT_EQ(MenuTitles(m_frame), (QStringList{"&File", "&View", "&Window"}));
  QAction* zoom = MenuAction(m_frame, kCmdView);
  ASSERT_TRUE(zoom);
  EXPECT_TRUE(zoom->isEnabled());
  EXPECT_TRUE(zoom->isChecked());
  EXPECT_EQ(zoom->text(), "Zoom In\tF9");
  ViewOf(doc)->viewEnabled = false;
  // MenuAction opens the menu again, and that is what carries the changed flag into the action.
  EXPECT_FALSE(MenuAction(m_frame, kCmdView)->isEnabled());
  EXPECT_FALSE(MenuAction(m_frame, kCmdNobody)->isEnabled());
  // Hovering shows the prompt; closing the menu, the idle text.
  MenuAction(m_frame, kCmdView)->hover();
  EXPECT_EQ(m_frame->m_wndStatusBar.GetPaneText(0), "Zoom in on the picture");

  // The recent-file list stands where its first entry is.
  m_app.AddToRecentFileList("/pics/boat.jpg");
  m_app.AddToRecentFileList("/pics/R&D.jpg");
  QAction* first = MenuAction(m_frame, 57616);
  ASSERT_TRUE(first);
  // The newest path comes first. Its '&' is doubled so that the menu shows it as a character,
  // while the single one before the digit marks the shortcut key.
  EXPECT_EQ(first->text(), "&1 /pics/R&&D.jpg");
  EXPECT_TRUE(first->isEnabled());
  QAction* second = MenuAction(m_frame, 57617);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text(), "&2 /pics/boat.jpg");

  doc->OnCloseDocument();
  // Lets the pending events run, so that the closed window is gone before the bar is read.
  Pump();
  EXPECT_EQ(MenuTitles(m_frame), (QStringList{"&File", "&View"}));
}

TEST_F(FrameTest, ToolbarUpdatesWhenIdleWithTooltipsFromTheStringTable) {
  auto* toolbar = qobject_cast<QToolBar*>(m_frame->m_wndToolBar.GetWidget());
  ASSERT_TRUE(toolbar);
  // The separator counts as a place too: the two buttons are at 0 and 2, and IsButtonEnabled takes
  // the same numbers.
  ASSERT_EQ(toolbar->actions().size(), 3);
  EXPECT_EQ(toolbar->actions()[0]->toolTip(), "Zoom In");
  EXPECT_TRUE(toolbar->actions()[1]->isSeparator());
  // No event loop runs here, so the test calls the idle step that updates the buttons. With no
  // view open, nothing takes the command of button 0.
  m_app.OnIdle(0);
  EXPECT_FALSE(m_frame->m_wndToolBar.IsButtonEnabled(0));
  Open("/pics/boat.jpg");
  m_app.OnIdle(0);
  EXPECT_TRUE(m_frame->m_wndToolBar.IsButtonEnabled(0));
  EXPECT_TRUE(m_frame->m_wndToolBar.IsButtonChecked(0));
  EXPECT_FALSE(m_frame->m_wndToolBar.IsButtonEnabled(2));
  EXPECT_EQ(m_frame->m_wndStatusBar.GetPaneText(0), "Ready");
}

TEST_F(FrameTest, TheWindowMenuListsNineAndReachesTheRestThroughMoreWindows) {
  std::vector<TestDoc*> docs;
  // docs[i] holds the file numbered i + 1, so docs[10] is the eleventh and the active one.
  for (int i = 1; i <= 11; ++i) docs.push_back(Open("/pics/" + std::to_string(i) + ".jpg"));
  auto* main = qobject_cast<QMainWindow*>(m_frame->GetWidget());
  QMenu* windowMenu = nullptr;
  for (QAction* action : main->menuBar()->actions()) {
    if (action->text() == "&Window") windowMenu = action->menu();
  }
  ASSERT_TRUE(windowMenu);
  // Opens the menu as a user would, which rebuilds its window entries, and returns their texts.
  // Entries made for windows are known by the property "generated"; "More Windows..." carries it
  // too, so eleven windows give ten texts.
  const auto listed = [&] {
    QMetaObject::invokeMethod(windowMenu, "aboutToShow");
    QStringList texts;
    for (QAction* action : windowMenu->actions()) {
      if (action->property("generated").toString() == "window" && !action->isSeparator()) texts << action->text();
    }
    return texts;
  };
  const auto title = [this](TestDoc* doc) { return ViewOf(doc)->GetParentFrame()->GetWidget()->windowTitle(); };
  // The last one opened is active: it stands ninth.
  QStringList texts = listed();
  ASSERT_EQ(texts.size(), 10);
  EXPECT_EQ(texts[0], "&1 " + title(docs[0]));
  // The active window would be eleventh and out of the list, so it takes the ninth place from
  // docs[8].
  EXPECT_EQ(texts[8], "&9 " + title(docs[10]));
  EXPECT_EQ(texts[9], "&More Windows...");

  // The dialog lists all eleven with the active one chosen; the tenth is picked.
  int rows = -1, chosen = -1;
  // Triggering the entry does not return until the dialog closes, so the answer has to come from a
  // timer that fires inside the dialog's own event loop. It tries every 10 ms until a modal window
  // with a list exists.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* list = dialog ? dialog->findChild<QListWidget*>() : nullptr;
    if (!list) return;
    // Stopped before accepting, so that a further tick cannot answer again.
    answer.stop();
    rows = list->count();
    chosen = list->currentRow();
    // Rows count from 0: row 9 is docs[9], the tenth window, and the row chosen at the start was
    // 10.
    list->setCurrentRow(9);
    static_cast<QDialog*>(dialog)->accept();
  });
  answer.start();
  for (QAction* action : windowMenu->actions()) {
    if (action->text() == "&More Windows...") action->trigger();
  }
  Pump(50);
  EXPECT_EQ(rows, 11);
  EXPECT_EQ(chosen, 10);
  EXPECT_EQ(m_frame->MDIGetActive(), ViewOf(docs[9])->GetParentFrame());
  // The picked window is active now, so it has the ninth place that docs[10] had.
  EXPECT_EQ(listed()[8], "&9 " + title(docs[9]));

  // Nine or fewer: no further entry.
  for (size_t i = 2; i < docs.size(); ++i) docs[i]->OnCloseDocument();
  Pump();
  EXPECT_EQ(listed().size(), 2);
}

TEST_F(FrameTest, AButtonsPromptLastsUntilThePointerLeavesTheBar) {
  auto* toolbar = qobject_cast<QToolBar*>(m_frame->m_wndToolBar.GetWidget());
  ASSERT_TRUE(toolbar);
  toolbar->actions()[0]->hover();
  EXPECT_EQ(m_frame->m_wndStatusBar.GetPaneText(0), "Zoom in on the picture");
  // hover() reports the action without moving a pointer, so no leave event would follow by itself;
  // the test sends one.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(toolbar, &leave);
  EXPECT_EQ(m_frame->m_wndStatusBar.GetPaneText(0), "Ready");
}

TEST_F(FrameTest, TheLoopPutsTheBarsInTheirCommandsStatesBeforeItHandlesAnything) {
  // As made, before any update, the button of a command nothing takes is
  // enabled; the first event the loop handles must see it disabled, so the
  // toolbar is never painted first one way and then the other.
  ASSERT_TRUE(m_frame->m_wndToolBar.IsButtonEnabled(2));
  // Starts with the value that fails the test, so only a reading taken inside the loop can make it
  // pass.
  bool enabledAtFirstEvent = true;
  // Queued before Run, so it is waiting when the loop starts. It reads the button and then ends
  // the loop, without which Run would not return.
  QTimer::singleShot(0, [&] {
    enabledAtFirstEvent = m_frame->m_wndToolBar.IsButtonEnabled(2);
    QCoreApplication::exit(0);
  });
  m_app.Run();
  EXPECT_FALSE(enabledAtFirstEvent);
}

TEST_F(FrameTest, BarsToggleFromTheViewMenuAndKeepTheirStateInTheProfile) {
  // 59392 stands for the toolbar and 59393 for the status bar: the command toggles the bar, and
  // the check mark tells whether it is visible.
  EXPECT_EQ(Update(m_frame, 59392).m_nCheck, 1);
  EXPECT_TRUE(m_frame->ExecuteCommand(59392));
  EXPECT_FALSE(m_frame->m_wndToolBar.IsVisible());
  // The style bits must follow the widget, for code that asks the window handle and not the bar
  // object.
  EXPECT_EQ(GetWindowLongA(m_frame->m_wndToolBar.m_hWnd, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(Update(m_frame, 59392).m_nCheck, 0);
  m_frame->SaveBarState("Miravel");
  // Shown again after saving, so that the hidden state checked below can come only from the
  // profile.
  m_frame->ShowControlBar(&m_frame->m_wndToolBar, TRUE, FALSE);
  m_frame->LoadBarState("Miravel");
  EXPECT_FALSE(m_frame->m_wndToolBar.IsVisible());
  EXPECT_TRUE(m_frame->m_wndStatusBar.IsVisible());

  // With a child window active (first on the route, and without bars of
  // its own) the items still show and toggle the main frame's bars.
  Open("/pics/boat.jpg");
  const CCmdUI status = Update(m_frame, 59393);
  EXPECT_TRUE(status.m_bEnabled);
  EXPECT_EQ(status.m_nCheck, 1);
  EXPECT_TRUE(m_frame->ExecuteCommand(59393));
  EXPECT_FALSE(m_frame->m_wndStatusBar.IsVisible());
  // The toolbar has been hidden since LoadBarState, so this toggle brings it back.
  EXPECT_TRUE(m_frame->ExecuteCommand(59392));
  EXPECT_TRUE(m_frame->m_wndToolBar.IsVisible());
}

TEST_F(FrameTest, OpeningAPathTwiceActivatesItsWindow) {
  TestDoc* first = Open("/pics/boat.jpg");
  TestDoc* second = Open("/pics/sea.jpg");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument(), second);
  EXPECT_EQ(Open("/pics/../pics/boat.jpg"), first);  // the same file, made absolute
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument(), first);
  EXPECT_NE(Open("/pics/Boat.jpg"), first);    // letter case names another file
  EXPECT_EQ(Open("/pics/fail.jpg"), nullptr);  // a failed open leaves no window
  // boat.jpg, sea.jpg and Boat.jpg; the second open of boat.jpg and the failed one added none.
  EXPECT_EQ(m_frame->GetChildFrames().size(), 3u);
  // Opening the path again brought the window to the front without initialising its view a second
  // time.
  EXPECT_EQ(ViewOf(first)->initialUpdates, 1);

  // A window that goes (the failed one too) brings back the one that was
  // active before it, not the first one opened.
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument()->GetPathName(), "/pics/Boat.jpg");
  // Puts sea.jpg on top of Boat.jpg, so closing it must lead back to Boat.jpg; going back to the
  // first window opened would give boat.jpg.
  EXPECT_EQ(Open("/pics/sea.jpg"), second);
  second->OnCloseDocument();
  Pump();
  ASSERT_NE(m_frame->MDIGetActive(), nullptr);
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument()->GetPathName(), "/pics/Boat.jpg");
}

TEST_F(FrameTest, RecentFileEntriesOpenTheirPathAndOneThatFailsLeaves) {
  m_app.AddToRecentFileList("/pics/fail.jpg");
  m_app.AddToRecentFileList("/pics/sea.jpg");
  // The newest path is entry 1 (57616), so fail.jpg, added first, is entry 2 (57617). The command
  // counts as executed although the open fails.
  ASSERT_TRUE(m_frame->ExecuteCommand(57617));  // entry 2: the one that fails
  EXPECT_EQ(m_app.GetRecentFileList()->Entries(), (std::vector<std::string>{"/pics/sea.jpg"}));
  // One path is left, so the second entry has nothing to open.
  EXPECT_FALSE(Update(m_frame, 57617).m_bEnabled);
  ASSERT_TRUE(m_frame->ExecuteCommand(57616));
  ASSERT_EQ(m_frame->GetChildFrames().size(), 1u);
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument()->GetPathName(), "/pics/sea.jpg");
}

TEST_F(FrameTest, CloseCommandClosesTheDocumentAndItsWindows) {
  TestDoc* doc = Open("/pics/boat.jpg");
  ASSERT_TRUE(m_frame->ExecuteCommand(57648));  // "&New Window": a second view
  Pump();
  ASSERT_EQ(doc->GetViews().size(), 2u);
  EXPECT_EQ(m_frame->GetChildFrames().size(), 2u);
  // The handle is kept, not the view's pointer: the view is destroyed below, and a handle can
  // still be asked about afterwards.
  const HWND view = ViewOf(doc)->m_hWnd;
  // Posted to the view, as a view does when its load fails.
  PostMessage(view, WM_COMMAND, 57602, 0);
  // A posted message is handled later, so events must run until it takes effect. Though sent to
  // one view, the command closes the document and with it both windows.
  EXPECT_TRUE(PumpUntil([&] { return m_frame->GetChildFrames().empty(); }));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(m_frame->MDIGetActive(), nullptr);
  // The template has no document left either, so nothing keeps the closed one open.
  EXPECT_EQ(m_template->GetFirstDocPosition(), nullptr);
}

TEST_F(FrameTest, MainClientAreaIsBelowTheMenuAndAChildFitsItsView) {
  RECT client, window;
  m_frame->GetClientRect(&client);
  m_frame->GetWindowRect(&window);
  auto* main = qobject_cast<QMainWindow*>(m_frame->GetWidget());
  // The client area starts under the menu bar, so its height is that of the Qt window less the
  // menu bar. The toolbar and the status bar still lie inside it and are subtracted below.
  EXPECT_EQ(client.bottom, main->height() - main->menuBar()->height());
  RECT bar;
  m_frame->m_wndToolBar.GetWindowRect(&bar);
  RECT status;
  m_frame->m_wndStatusBar.GetWindowRect(&status);
  // What remains under the two bars is the MDI client area.
  EXPECT_EQ(client.bottom - (bar.bottom - bar.top) - (status.bottom - status.top),
            m_frame->GetMDIClientWidget()->height());

  TestDoc* doc = Open("/pics/boat.jpg");
  TestView* view = ViewOf(doc);
  view->GetParentFrame()->RecalcLayout(TRUE);
  // FALSE lets the frame grow as well as shrink, so the view gets its full 300 by 200 whatever
  // size the child started with.
  view->ResizeParentToFit(FALSE);
  Pump();
  RECT viewClient;
  view->GetClientRect(&viewClient);
  EXPECT_EQ(viewClient.right, 300);
  EXPECT_EQ(viewClient.bottom, 200);
  // CalcWindowRect turns that client size into the frame's size.
  RECT wanted{0, 0, 300, 200}, frameRect;
  // The call turns the rectangle in place from a client area into the frame around it. Its origin
  // moves as well, so sizes are compared and not positions.
  view->GetParentFrame()->CalcWindowRect(&wanted);
  view->GetParentFrame()->GetWindowRect(&frameRect);
  EXPECT_EQ(wanted.right - wanted.left, frameRect.right - frameRect.left);
  EXPECT_EQ(wanted.bottom - wanted.top, frameRect.bottom - frameRect.top);

  // New children start inside the area, also beside one that fills it.
  QWidget* area = m_frame->GetMDIClientWidget();
  // A child that fills the area leaves no free place beside it. Four more are opened to see that
  // the start positions do not wander out of the area.
  view->GetParentFrame()->MoveWindow(0, 0, area->width(), area->height(), TRUE);
  for (const char* path : {"/pics/sea.jpg", "/pics/sky.jpg", "/pics/sand.jpg", "/pics/dune.jpg"}) {
    QWidget* child = ViewOf(Open(path))->GetParentFrame()->GetWidget();
    EXPECT_TRUE(area->rect().contains(child->geometry())) << path;
  }
}

TEST_F(FrameTest, TheMainTitleBracketsTheActiveChildsTitleOnlyWhileItIsMaximized) {
  QWidget* main = m_frame->GetWidget();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel");
  CFrameWnd* big = ViewOf(Open("/p/big.jpg"))->GetParentFrame();
  Pump();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel - big.jpg");
  // From here on the brackets must follow two things, which child is active and whether it is
  // maximized. Events are pumped before each check, so that the title has caught up with the
  // window state.
  big->ShowWindow(SW_SHOWMAXIMIZED);
  Pump();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel - [big.jpg]");
  // Another child opened, and the first taken back, while maximized.
  Open("/p/small.jpg");
  Pump();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel - [small.jpg]");
  m_frame->MDIActivate(big);
  Pump();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel - [big.jpg]");
  big->ShowWindow(SW_SHOWNORMAL);
  Pump();
  EXPECT_EQ(main->windowTitle().toStdString(), "Miravel - big.jpg");
}

TEST_F(FrameTest, PaintingErasesOnlyWhenAsked) {
  TestView* view = ViewOf(Open("/pics/boat.jpg"));
  view->UpdateWindow();
  Pump();
  // How often the first show paints is not fixed, so the counts reached here are the base for the
  // steps below.
  const int erases = view->erases, draws = view->draws;
  EXPECT_GT(draws, 0);
  RECT band{0, 10, 300, 20};
  // FALSE leaves the background alone: one more draw and no erase, with the clip limited to rows
  // 10 to 20. Invalidate(TRUE) further down adds one of each.
  view->InvalidateRect(&band, FALSE);
  view->UpdateWindow();
  EXPECT_EQ(view->erases, erases);
  EXPECT_EQ(view->draws, draws + 1);
  EXPECT_EQ(view->lastClip.top, 10);
  EXPECT_EQ(view->lastClip.bottom, 20);
  view->Invalidate(TRUE);
  view->UpdateWindow();
  EXPECT_EQ(view->erases, erases + 1);
  EXPECT_EQ(view->draws, draws + 2);

  // While the frame's updates are locked nothing paints; then it does.
  ASSERT_TRUE(LockWindowUpdate(m_frame->m_hWnd));
  // The request made under the lock must not get lost: neither UpdateWindow nor the event loop
  // paints it now, and one draw follows after the unlock.
  view->Invalidate(FALSE);
  view->UpdateWindow();
  Pump();
  EXPECT_EQ(view->draws, draws + 2);
  LockWindowUpdate(nullptr);
  EXPECT_TRUE(PumpUntil([&] { return view->draws == draws + 3; }));
}

TEST_F(FrameTest, ScrollingRepaintsOnlyTheUncoveredStrip) {
  TestView* view = ViewOf(Open("/pics/boat.jpg"));
  // Narrower than the picture's 300, so that there is something to scroll to; the assertion on
  // client.right makes sure of it.
  view->GetParentFrame()->MoveWindow(0, 0, 200, 150, TRUE);
  Pump();
  view->UpdateWindow();
  RECT client;
  view->GetClientRect(&client);
  ASSERT_LT(client.right, 300);
  const int draws = view->draws;
  {
    // The block ends the device context before the scroll. BLACKNESS and WHITENESS need no source,
    // hence the null one.
    CClientDC dc(view);  // one marked pixel in the backing image
    BitBlt(dc.m_hDC, 0, 0, client.right, client.bottom, nullptr, 0, 0, BLACKNESS);
    BitBlt(dc.m_hDC, 50, 20, 1, 1, nullptr, 0, 0, WHITENESS);
  }
  view->ScrollToDevicePosition(CPoint(10, 0));
  view->UpdateWindow();
  EXPECT_EQ(view->draws, draws + 1);
  const QImage& backing = view->GetImpl()->backing;
  // The scroll by 10 moves the white pixel from x = 50 to x = 40. Its old place is black again, so
  // the image was shifted and not just copied over in part.
  EXPECT_EQ(qGray(backing.pixel(40, 20)), 255);  // moved left with the picture
  EXPECT_EQ(qGray(backing.pixel(50, 20)), 0);
  // The strip at the right edge, in the view's logical coordinates.
  EXPECT_EQ(view->lastClip.left, client.right);
  // With a client width of 180, for example, the uncovered strip is 170 to 180 on the device; the
  // scroll offset of 10 makes it 180 to 190 in logical units.
  EXPECT_EQ(view->lastClip.right, client.right + 10);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(10, 0));
}

TEST_F(FrameTest, TimersArriveAsWmTimer) {
  TestView* view = ViewOf(Open("/pics/boat.jpg"));
  EXPECT_EQ(view->SetTimer(7, 10), 7u);
  // Two ticks show that the timer repeats and does not fire just once.
  EXPECT_TRUE(PumpUntil([&] { return view->timers.size() >= 2; }));
  EXPECT_EQ(view->timers[0], 7u);
  EXPECT_TRUE(view->KillTimer(7));
  // A tick already on its way may still arrive, so events run once before the count is taken;
  // after that it must stand still.
  Pump(50);
  const size_t count = view->timers.size();
  Pump(50);
  EXPECT_EQ(view->timers.size(), count);
}

TEST_F(FrameTest, FullScreenSurfaceCoversTheFrameAndSendsClicksToTheCapture) {
  TestView* view = ViewOf(Open("/pics/boat.jpg"));
  // The order matters: the lock comes first, as DCX_LOCKWINDOWUPDATE asks for drawing over a
  // locked window, and the view takes the capture before any click is sent.
  ASSERT_TRUE(LockWindowUpdate(m_frame->m_hWnd));
  view->SetCapture();
  HDC dc = GetDCEx(m_frame->m_hWnd, nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  ASSERT_TRUE(dc);
  RECT clip, window;
  GetClipBox(dc, &clip);
  m_frame->GetWindowRect(&window);
  // The context covers the whole window, not just its client area, because of DCX_WINDOW.
  EXPECT_EQ(clip.right - clip.left, window.right - window.left);
  EXPECT_EQ(clip.bottom - clip.top, window.bottom - window.top);
  EXPECT_TRUE(BitBlt(dc, clip.left, clip.top, clip.right, clip.bottom, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(ReleaseDC(m_frame->m_hWnd, dc), 1);

  QWidget* surface = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The surface is found by its looks, as a visible top-level window without a frame.
    if (widget->isVisible() && widget->windowFlags().testFlag(Qt::FramelessWindowHint)) surface = widget;
  }
  ASSERT_TRUE(surface);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), surface->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The event goes to the surface, yet the view must record the click, since it holds the capture.
  QApplication::sendEvent(surface, &press);
  ASSERT_EQ(view->clicks.size(), 1u);
  ReleaseCapture();
  // Ending the lock is what takes the surface away.
  LockWindowUpdate(nullptr);
  EXPECT_FALSE(surface->isVisible());
}

TEST_F(FrameTest, PlacementKeepsTheRestoredRectangleWhileMaximized) {
  m_frame->MoveWindow(10, 20, 640, 480, TRUE);
  Pump();
  RECT before;
  // Measured after the events have run instead of assumed, since this is the rectangle the
  // maximized window must still report as its normal one.
  m_frame->GetWindowRect(&before);
  m_frame->ShowWindow(SW_SHOWMAXIMIZED);
  Pump();
  EXPECT_TRUE(m_frame->IsZoomed());
  WINDOWPLACEMENT placement;
  ASSERT_TRUE(m_frame->GetWindowPlacement(&placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(placement.rcNormalPosition.left, before.left);
  EXPECT_EQ(placement.rcNormalPosition.top, before.top);
  EXPECT_EQ(placement.rcNormalPosition.right, before.right);
  EXPECT_EQ(placement.rcNormalPosition.bottom, before.bottom);
  m_frame->ShowWindow(SW_MINIMIZE);
  Pump();
  EXPECT_TRUE(m_frame->IsIconic());
  // The same structure is filled again: showCmd must follow the window from maximized to
  // minimized.
  ASSERT_TRUE(m_frame->GetWindowPlacement(&placement));
  EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
}

TEST_F(FrameTest, FilesDroppedOnTheMainWindowOpenInDropOrder) {
  m_frame->DragAcceptFiles(TRUE);
  QMimeData data;
  // Three lines in the text/uri-list form. The middle one is no local file and must be skipped
  // without disturbing the order of the two others.
  data.setData("text/uri-list", "file:///pics/one.jpg\r\nhttp://example.invalid/x.jpg\r\nfile:///pics/two.jpg\r\n");
  QWidget* widget = m_frame->GetWidget();
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // A drop is offered only to a widget that accepted the drag, so the enter event is sent and
  // checked first.
  QApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  // The files need not be open when the drop event returns, so the test waits until both windows
  // exist.
  ASSERT_TRUE(PumpUntil([&] { return m_frame->GetChildFrames().size() == 2; }));
  std::vector<std::string> opened;
  for (CMDIChildWnd* child : m_frame->GetChildFrames()) opened.push_back(child->GetActiveDocument()->GetPathName());
  EXPECT_EQ(opened, (std::vector<std::string>{"/pics/one.jpg", "/pics/two.jpg"}));
}

TEST_F(FrameTest, MessagesToDescendantsReachEveryView) {
  TestView* first = ViewOf(Open("/pics/one.jpg"));
  TestView* second = ViewOf(Open("/pics/two.jpg"));
  std::vector<HWND> reached;
  for (TestView* view : {first, second}) {
    // The handler records the handle of its own view; `reached` then shows who got the message and
    // in what order.
    view->AddMessageHandler(WM_USER + 3, [view, &reached](WPARAM wParam, LPARAM) {
      EXPECT_NE(wParam, 0u);
      reached.push_back(view->m_hWnd);
      return LRESULT{0};
    });
  }
  // Sent and not posted, so both handlers have run when the call returns and no events need
  // pumping. The handle travels as a number in wParam.
  m_frame->SendMessageToDescendants(WM_USER + 3, reinterpret_cast<WPARAM>(second->m_hWnd), 0);
  EXPECT_EQ(reached, (std::vector<HWND>{first->m_hWnd, second->m_hWnd}));
  // The active view is the last opened one.
  EXPECT_EQ(m_frame->MDIGetActive()->GetActiveView(), second);
}

// A rectangle stored at the last close is applied before the window first
// shows, when its frame is not known yet; it must come back exactly.
TEST_F(FrameTest, AWindowRectangleGivenBeforeTheFirstShowComesBackExactly) {
  for (int cmdShow : {SW_SHOWNORMAL, SW_SHOWMAXIMIZED}) {
    // Each pass needs a new frame, because the rectangle must be set before the first show.
    // DestroyWindow at the end of the pass disposes of it, and the events are pumped before the
    // next one is made.
    auto* frame = new TestMainFrame;
    ASSERT_TRUE(frame->LoadFrame(kMainMenu));
    // Position and size become edges: 40 + 600 = 640 on the right and 30 + 400 = 430 at the
    // bottom.
    frame->MoveWindow(40, 30, 600, 400, FALSE);
    frame->ShowWindow(cmdShow);
    Pump();
    WINDOWPLACEMENT placement;
    frame->GetWindowPlacement(&placement);
    EXPECT_EQ(placement.rcNormalPosition.left, 40) << cmdShow;
    EXPECT_EQ(placement.rcNormalPosition.top, 30) << cmdShow;
    EXPECT_EQ(placement.rcNormalPosition.right, 640) << cmdShow;
    EXPECT_EQ(placement.rcNormalPosition.bottom, 430) << cmdShow;
    // After a maximized start this restores the window, so its real rectangle can be compared with
    // the stored one; after a normal start it changes nothing.
    frame->ShowWindow(SW_SHOWNORMAL);
    Pump();
    RECT rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.left, 40) << cmdShow;
    EXPECT_EQ(rect.right, 640) << cmdShow;
    EXPECT_EQ(rect.bottom, 430) << cmdShow;
    frame->DestroyWindow();
    Pump();
  }
}

TEST_F(FrameTest, WaitCursorIsCounted) {
  CCmdTarget target;
  // If this call went to -1, the two begins and one end below would give 0 instead of the expected
  // 1.
  target.EndWaitCursor();  // never below zero
  target.BeginWaitCursor();
  target.BeginWaitCursor();
  target.EndWaitCursor();
  EXPECT_EQ(GetWaitCursorCount(), 1);
  // The cursor stays for as long as the count is above zero and goes with the last end.
  EXPECT_TRUE(QApplication::overrideCursor());
  target.EndWaitCursor();
  EXPECT_EQ(GetWaitCursorCount(), 0);
  EXPECT_FALSE(QApplication::overrideCursor());
}

}  // namespace
}  // namespace ui_test
