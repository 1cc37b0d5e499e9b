// Messages and message boxes across threads: posting from a worker, posting
// to a window that has gone, and a worker's box while the UI thread waits
// for that worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/ui/drop.h"
#include "platform/ui/message_box_qt.h"
#include "platform/ui/messages.h"
#include "tests/support/thread_state.h"

namespace {

// Records what arrives, and on which thread.
class Receiver : public CMessageTarget {
 public:
  Receiver() : m_hwnd(RegisterWindowHandle(this)) {}
  ~Receiver() override { UnregisterWindowHandle(m_hwnd); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    received.push_back({message, wParam});
    onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    return 0;
  }
  HWND m_hwnd;
  std::vector<std::pair<UINT, WPARAM>> received;
  bool onUiThread = true;
};

void PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(PostedMessages, FromAWorkerArriveOnTheUiThreadInOrder) {
  Receiver receiver;
  std::thread worker([&] {
    for (WPARAM i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(receiver.m_hwnd, WM_USER + 1, i, 0));
  });
  worker.join();
  PumpUntil([&] { return receiver.received.size() == 50; });
  ASSERT_EQ(receiver.received.size(), 50u);
  for (WPARAM i = 0; i < 50; ++i) EXPECT_EQ(receiver.received[i].second, i);
  EXPECT_TRUE(receiver.onUiThread);
}

TEST(PostedMessages, ToAWindowThatWentAreDropped) {
  auto receiver = std::make_unique<Receiver>();
  const HWND hwnd = receiver->m_hwnd;
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 2, 1, 0));  // queued while it lives
  // A drop queued for it is freed, not leaked, when it cannot arrive.
  ASSERT_TRUE(PostMessage(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(CreateDrop({"/pics/boat.jpg"})), 0));
  receiver.reset();  // gone before delivery
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 2, 2, 0));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 2, 3, 0), 0);
  // A new window never gets the old handle, so nothing reaches it.
  Receiver newer;
  EXPECT_NE(newer.m_hwnd, hwnd);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(newer.received.empty());
}

// A worker's box, answered by a test presenter on the UI thread.
class PresenterScope {
 public:
  explicit PresenterScope(MessageBoxPresenter presenter) {
    SetMessageBoxPresenter(std::move(presenter));
    m_previous = SetMessageBoxHandler(ShowQtMessageBox);
  }
  ~PresenterScope() {
    SetMessageBoxHandler(m_previous);
    SetMessageBoxPresenter(nullptr);
  }

 private:
  MessageBoxHandler m_previous;
};

TEST(WorkerMessageBox, BlocksTheWorkerUntilAnsweredOnTheUiThread) {
  std::atomic<bool> shownOnUi{false};
  PresenterScope scope([&](const MessageBoxRequest& request) {
    shownOnUi = QThread::currentThread() == qApp->thread() && request.text == "File open error.";
    return IDCANCEL;
  });
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(nullptr, "File open error.", "Miravel", MB_OKCANCEL); });
  PumpUntil([&] { return answer != 0; });
  worker.join();
  EXPECT_TRUE(shownOnUi);
  EXPECT_EQ(answer, IDCANCEL);  // the presenter's answer reached the worker
}

// A box asked for before Qt has reached the window system waits, and is
// shown once the boxes are let go.
TEST(WorkerMessageBox, AHeldBoxWaitsUntilTheBoxesAreLetGo) {
  std::vector<std::string> shown;
  PresenterScope scope([&](const MessageBoxRequest& request) {
    shown.push_back(request.text);
    return IDOK;
  });
  HoldMessageBoxesUntilQt();
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(nullptr, "File open error.", "Miravel", MB_OK); });
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(shown.empty());
  ReleaseHeldMessageBoxes();
  PumpUntil([&] { return answer != 0; });
  worker.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"File open error."}));
}

TEST(WorkerMessageBox, NoDeadlockWhileTheUiThreadWaitsForTheWorker) {
  std::vector<std::string> shown;
  PresenterScope scope([&](const MessageBoxRequest& request) {
    shown.push_back(request.text);
    return IDOK;
  });
  // The load thread's pattern: a box, then the done event the UI thread
  // waits for without running its loop.
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread worker([&] {
    MessageBoxA(nullptr, "Unsupported file type.", "Miravel", MB_OK);
    SetEvent(done);
  });
  EXPECT_EQ(WaitForSingleObject(done, 20000), WAIT_OBJECT_0);
  worker.join();
  CloseHandle(done);
  // The box still reaches the user once the UI thread runs again.
  PumpUntil([&] { return !shown.empty(); });
  EXPECT_EQ(shown, (std::vector<std::string>{"Unsupported file type."}));
}

TEST(WorkerMessageBox, RealBoxCarriesTheApplicationTitle) {
  SetMessageBoxTitle("Miravel");
  const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
  QString title, text;
  // Press the box's button as soon as it is up.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      title = box->windowTitle();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(10);
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = AfxMessageBox("boat.jpg: Not a JPEG file", MB_OK); });
  PumpUntil([&] { return answer != 0; });
  worker.join();
  SetMessageBoxHandler(previous);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(title, "Miravel");
  EXPECT_EQ(text, "boat.jpg: Not a JPEG file");
}

TEST(WorkerMessageBox, BoxesAskedForWhileOneIsUpComeOneAtATimeInTheOrderAsked) {
  const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
  // The user answers whatever box is up, and sees only one at a time.
  std::vector<std::string> answered;
  int mostUp = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    std::vector<QMessageBox*> up;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) up.push_back(box);
    }
    mostUp = std::max(mostUp, static_cast<int>(up.size()));
    if (up.empty()) return;
    answered.push_back(up.back()->text().toStdString());
    up.back()->button(QMessageBox::Ok)->click();
  });
  poll.start(30);
  // Three failures handled on the UI thread, the later ones inside the
  // first box's loop, and a worker's box asked for meanwhile: the third is
  // asked once the worker sleeps in its wait for the answer, its request
  // handed on.
  std::atomic<int> workerAnswer{0};
  std::atomic<pid_t> workerId{0};
  std::thread worker;
  QTimer::singleShot(0, [] { AfxMessageBox("first", MB_OK); });
  QTimer::singleShot(10, [&] {
    worker = std::thread([&] {
      workerId = testing_support::CurrentThreadId();
      workerAnswer = AfxMessageBox("second", MB_OK);
    });
    EXPECT_TRUE(testing_support::WaitUntilSleeps(workerId));
    QTimer::singleShot(0, [] { AfxMessageBox("third", MB_OK); });
    QTimer::singleShot(5, [] { AfxMessageBox("fourth", MB_OK); });
  });
  PumpUntil([&] { return answered.size() == 4 && workerAnswer != 0; }, 10000);
  worker.join();
  SetMessageBoxHandler(previous);
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(mostUp, 1);
  EXPECT_EQ(workerAnswer, IDOK);
}

TEST(WorkerMessageBox, ABoxWhoseWindowGoesWhileItIsUpEndsOnce) {
  const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
  auto* window = new QWidget;
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_EQ(QApplication::activeWindow(), window);
  // The box is the window's child: it goes with it.
  QTimer::singleShot(100, [window] { delete window; });
  const int answer = AfxMessageBox("boat.jpg: Not a JPEG file", MB_OK);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(answer, IDOK);
}

}  // namespace
