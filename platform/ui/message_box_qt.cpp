// The Qt message box and its hand-over from worker threads to the UI thread.
#include "platform/ui/message_box_qt.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A box configured from the request (buttons, icon, caption).
QMessageBox* MakeBox(const MessageBoxRequest& request) {
  auto* box = new QMessageBox(QApplication::activeWindow());
  const std::string& caption = request.caption.empty() ? GetMessageBoxTitle() : request.caption;
  box->setWindowTitle(QString::fromStdString(caption));
  box->setText(QString::fromStdString(request.text));
  switch (request.type & 0xF0) {
    case MB_ICONHAND:
      box->setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box->setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box->setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box->setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  switch (request.type & 0xF) {
    case MB_OKCANCEL:
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case 0x3:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  return box;
}

int AnswerOf(int button, UINT type) {
  switch (button) {
    case QMessageBox::Cancel:
      return IDCANCEL;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Ok:
      return IDOK;
    default:
      return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
  }
}

// ---- One box at a time, in the order asked ----------------------------------------
// A box asked for while one is up (a second failure handled in the first
// box's loop, a worker's box) waits until the boxes asked before it have been
// answered: shown at once, the last one asked would cover the others and be
// read first. Whichever loop runs innermost puts the next box up, since a
// caller waiting further down the stack cannot return before it. UI thread
// only.

int g_boxesUp = 0;
std::deque<std::function<void()>> g_waitingBoxes;  // each puts its box up
std::vector<QEventLoop*> g_callersWaiting;         // loops of callers whose box is waiting

void ShowNextWaitingBox() {
  if (g_boxesUp > 0 || g_waitingBoxes.empty()) return;
  std::function<void()> show = std::move(g_waitingBoxes.front());
  g_waitingBoxes.pop_front();
  ++g_boxesUp;
  show();
}

// Runs once per box, when it is answered (before its own loop has returned).
void BoxAnswered() {
  --g_boxesUp;
  for (QEventLoop* loop : g_callersWaiting) loop->quit();
  QTimer::singleShot(0, QCoreApplication::instance(), ShowNextWaitingBox);
}

std::mutex g_presenterMutex;
MessageBoxPresenter g_presenter;  // guarded by g_presenterMutex; empty = QMessageBox

MessageBoxPresenter CurrentPresenter() {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  return g_presenter;
}

// Shows the box and returns its answer; BoxAnswered has run by then.
int ShowNow(const MessageBoxRequest& request) {
  if (const MessageBoxPresenter presenter = CurrentPresenter()) {
    const int answer = presenter(request);
    BoxAnswered();
    return answer;
  }
  // The box is a child of the active window, which may go while the box's
  // loop runs and take the box with it.
  QPointer<QMessageBox> box(MakeBox(request));
  bool answered = false;
  QObject::connect(box, &QMessageBox::finished, box, [&answered] {
    if (!std::exchange(answered, true)) BoxAnswered();
  });
  const int answer = AnswerOf(box->exec(), request.type);
  delete box.data();
  if (!answered) BoxAnswered();
  return answer;
}

int Present(const MessageBoxRequest& request) {
  if (g_boxesUp == 0 && g_waitingBoxes.empty()) {
    ++g_boxesUp;
    return ShowNow(request);
  }
  auto answer = std::make_shared<std::optional<int>>();
  g_waitingBoxes.push_back([answer, request] { *answer = ShowNow(request); });
  while (!answer->has_value() && !QCoreApplication::closingDown()) {
    QEventLoop loop;
    g_callersWaiting.push_back(&loop);
    loop.exec();
    g_callersWaiting.erase(std::find(g_callersWaiting.begin(), g_callersWaiting.end(), &loop));
  }
  return answer->value_or(DefaultMessageBoxAnswer(request.type));
}

using Clock = std::chrono::steady_clock;

// A box asked for by a worker: shared by the worker and the UI thread.
struct PendingBox {
  MessageBoxRequest request;
  std::mutex mutex;
  std::condition_variable changed;
  Clock::time_point lastSign;  // when the UI thread last showed it runs its loop
  bool done = false;
  int answer = IDOK;
};

void Beat(const std::shared_ptr<PendingBox>& pending) {
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->lastSign = Clock::now();
  }
  pending->changed.notify_all();
}

// On the UI thread: shows the worker's box without a nested loop, so the UI
// thread is never held inside it, and beats while the box is up.
void StartWorkerBox(const std::shared_ptr<PendingBox>& pending) {
  auto beat = [pending] { Beat(pending); };
  auto finish = [pending](int answer) {
    {
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->answer = answer;
      pending->done = true;
    }
    pending->changed.notify_all();
  };
  beat();
  if (const MessageBoxPresenter presenter = CurrentPresenter()) {
    finish(presenter(pending->request));
    BoxAnswered();
    return;
  }
  QMessageBox* box = MakeBox(pending->request);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  auto* heartbeat = new QTimer(box);
  QObject::connect(heartbeat, &QTimer::timeout, box, beat);
  heartbeat->start(100);
  const UINT type = pending->request.type;
  auto answered = std::make_shared<bool>(false);
  QObject::connect(box, &QMessageBox::finished, box, [finish, type, answered](int button) {
    finish(AnswerOf(button, type));
    if (!std::exchange(*answered, true)) BoxAnswered();
  });
  // A box taken down unanswered (the program ending) lets the next one come.
  QObject::connect(box, &QObject::destroyed, [answered] {
    if (!std::exchange(*answered, true)) BoxAnswered();
  });
  box->show();
}

// The worker keeps waiting while its box waits for its turn.
void ShowForWorker(const std::shared_ptr<PendingBox>& pending) {
  if (g_boxesUp == 0 && g_waitingBoxes.empty()) {
    ++g_boxesUp;
    StartWorkerBox(pending);
    return;
  }
  Beat(pending);
  QPointer<QTimer> heartbeat = new QTimer(QCoreApplication::instance());
  QObject::connect(heartbeat, &QTimer::timeout, heartbeat, [pending] { Beat(pending); });
  heartbeat->start(100);
  g_waitingBoxes.push_back([pending, heartbeat] {
    delete heartbeat.data();
    StartWorkerBox(pending);
  });
}

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_YESNO:
    case 0x3:
      return IDYES;
    default:
      return IDOK;
  }
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  g_presenter = std::move(presenter);
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return DefaultMessageBoxAnswer(request.type);
  }
  if (QThread::currentThread() == app->thread()) return Present(request);

  auto pending = std::make_shared<PendingBox>();
  pending->request = request;
  pending->lastSign = Clock::now();
  QMetaObject::invokeMethod(
      app, [pending] { ShowForWorker(pending); }, Qt::QueuedConnection);

  // The caller waits for the answer as long as the UI thread keeps running
  // its loop. A UI thread that gives no sign for the grace time is blocked
  // (it may be waiting for this very thread): the caller then goes on with
  // the default answer, and the box stays up (or comes up) for the user.
  const auto grace = std::chrono::milliseconds(kPickUpGraceMs);
  std::unique_lock<std::mutex> lock(pending->mutex);
  while (!pending->done) {
    if (Clock::now() - pending->lastSign > grace) return DefaultMessageBoxAnswer(request.type);
    pending->changed.wait_for(lock, std::chrono::milliseconds(50));
  }
  return pending->answer;
}

namespace {
std::mutex g_heldMutex;
std::condition_variable g_released;
bool g_holding = false;  // guarded by g_heldMutex
}  // namespace

void HoldMessageBoxesUntilQt() {
  {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    g_holding = true;
  }
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    {
      std::unique_lock<std::mutex> lock(g_heldMutex);
      g_released.wait(lock, [] { return !g_holding; });
    }
    return ShowQtMessageBox(request);
  });
}

void ReleaseHeldMessageBoxes() {
  {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    g_holding = false;
  }
  g_released.notify_all();
}

void InstallQtMessageBoxHandler() {
  SetMessageBoxHandler(ShowQtMessageBox);
  ReleaseHeldMessageBoxes();
}
