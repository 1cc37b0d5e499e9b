// Events, critical sections and worker threads as the load thread uses them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"

namespace {

// These tests run events, worker threads and critical sections against real threads, with waits,
// flags and short sleeps to steer their order. The worker protocol is the centre: the test signals
// request, WorkerProc wakes, clears it, looks at quit and then either counts the request or
// signals done and ends its thread. Objects shared with a thread live on the test's stack, so a
// test must wait for that thread's last use of them before it returns. Many waits are infinite, so
// a lost signal shows as a hang and not as a failed check.
struct EventCloser {
  HANDLE handle;
  ~EventCloser() { CloseHandle(handle); }
};

TEST(Event, ManualResetStaysSignalledUntilReset) {
  // The second argument selects manual reset and the third the initial state, here not signalled.
  EventCloser event{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_TIMEOUT);  // initially clear
  SetEvent(event.handle);
  EXPECT_EQ(WaitForSingleObject(event.handle, INFINITE), WAIT_OBJECT_0);
  // A wait on a manual-reset event leaves it signalled, so this second wait succeeds at once.
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_OBJECT_0);
  ResetEvent(event.handle);
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_TIMEOUT);
}

TEST(Event, ZeroTimeTestConsumesAnAutoResetEvent) {
  EventCloser event{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_TIMEOUT);
  SetEvent(event.handle);
  // A wait of zero time is not a mere peek: when it succeeds on an auto-reset event, it clears the
  // event.
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_TIMEOUT);  // the test above took it
  SetEvent(event.handle);
  EXPECT_EQ(WaitForSingleObject(event.handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.handle, 10), WAIT_TIMEOUT);
}

TEST(Event, ClosedOrForeignHandlesFailTheWait) {
  // Created already signalled, so a wait on a live handle would succeed; the failure below can
  // come only from its being closed.
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(INVALID_HANDLE_VALUE));
}

// The load thread's protocol: request (manual), quit and done (auto).
struct Worker {
  // Request is manual, so it stays set until the worker clears it. Quit and done are auto-reset,
  // so the one wait that sees them also consumes them.
  HANDLE request = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE quit = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> served{0};
  // Linux nice values run from -20 to 19, so -100 cannot be mistaken for a priority that the
  // worker recorded.
  std::atomic<int> nice{-100};
  // Set after done is signalled, while the thread's stack unwinds, so it is the worker's last
  // write to this object. The test waits for this flag and not just for done before it lets the
  // Worker be destroyed.
  std::atomic<bool> unwoundLocals{false};
  ~Worker() {
    CloseHandle(request);
    CloseHandle(quit);
    CloseHandle(done);
  }
};

// Its destructor runs only if ending the thread unwinds the stack; a thread that was simply cut
// off would leave the flag false.
struct SetsFlagOnUnwind {
  std::atomic<bool>& flag;
  ~SetsFlagOnUnwind() { flag = true; }
};

UINT WorkerProc(LPVOID param) {
  auto* worker = static_cast<Worker*>(param);
  // On Linux the nice value belongs to a thread, so the thread's own id is passed; the process id
  // would give the main thread's value.
  worker->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  SetsFlagOnUnwind guard{worker->unwoundLocals};
  for (;;) {
    WaitForSingleObject(worker->request, INFINITE);
    // Cleared before the work and not after it. A request made while this one is being served then
    // stays signalled for the next wait, whereas a later reset would wipe it out.
    ResetEvent(worker->request);
    // Quit is looked at only after a request has woken the thread, so setting quit alone does not
    // end it.
    if (WaitForSingleObject(worker->quit, 0) == WAIT_OBJECT_0) break;
    ++worker->served;
  }
  SetEvent(worker->done);
  // Does not return, so the function needs no return statement; guard is destroyed during this
  // call.
  AfxEndThread(0);
}

TEST(Thread, BelowNormalWorkerServesRequestsAndEndsOnQuit) {
  Worker worker;
  ASSERT_NE(AfxBeginThread(WorkerProc, &worker, THREAD_PRIORITY_BELOW_NORMAL), nullptr);
  SetEvent(worker.request);
  while (worker.served == 0) Sleep(1);
  // Quit must be set before request. In the other order the worker could wake, find quit clear,
  // count a second request and then sleep forever, so done would never come.
  SetEvent(worker.quit);
  SetEvent(worker.request);
  EXPECT_EQ(WaitForSingleObject(worker.done, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(worker.served, 1);
  const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  // Below normal means one nice step above the process. The result is capped at 19, the highest
  // nice value, for a process that already runs there.
  EXPECT_EQ(worker.nice, std::min(processNice + 1, 19));
  // AfxEndThread unwinds the worker's stack, running its destructors.
  while (!worker.unwoundLocals) Sleep(1);
}

TEST(Thread, FailedStartReturnsNullWithTheReason) {
  // The next start fails with this errno value, so WorkerProc never runs and the null parameter is
  // never dereferenced.
  kernel_testing::FailNextThreadStart(EAGAIN);
  EXPECT_EQ(AfxBeginThread(WorkerProc, nullptr, THREAD_PRIORITY_BELOW_NORMAL), nullptr);
  char* text = nullptr;
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, GetLastError(),
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_STRNE(text, "");
  LocalFree(text);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  struct Shared {
    CRITICAL_SECTION* lock;
    std::atomic<bool> entered{false};
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  } shared{&lock};
  EnterCriticalSection(&lock);
  EnterCriticalSection(&lock);  // the owner may enter again
  ASSERT_NE(AfxBeginThread(
                [](LPVOID p) -> UINT {
                  auto* s = static_cast<Shared*>(p);
                  EnterCriticalSection(s->lock);
                  s->entered = true;
                  LeaveCriticalSection(s->lock);
                  SetEvent(s->done);
                  return 0;
                },
                &shared),
            nullptr);
  // The lock was entered twice, so this first leave takes the depth from 2 to 1 and the other
  // thread must still wait.
  LeaveCriticalSection(&lock);
  // Gives the thread time to reach the lock; if one leave had freed it, entered would very likely
  // be true by now.
  Sleep(20);
  EXPECT_FALSE(shared.entered);  // still held once
  LeaveCriticalSection(&lock);
  // The thread signals done after it has left the lock, so from here on the event can be closed
  // and the lock deleted.
  WaitForSingleObject(shared.done, INFINITE);
  EXPECT_TRUE(shared.entered);
  CloseHandle(shared.done);
  DeleteCriticalSection(&lock);
}

// A loader that leaves the lock and enters it again at once must not keep a
// waiting view out: the waiter gets it first.
TEST(CriticalSection, IsHandedToTheThreadThatWasWaiting) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  struct Shared {
    CRITICAL_SECTION* lock;
    std::atomic<bool> starting{false};
    std::atomic<int> order{0};
    std::atomic<int> waiterTurn{0};
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  } shared{&lock};
  EnterCriticalSection(&lock);
  ASSERT_NE(AfxBeginThread(
                [](LPVOID p) -> UINT {
                  auto* s = static_cast<Shared*>(p);
                  s->starting = true;
                  EnterCriticalSection(s->lock);
                  // Incremented while the lock is held, so the number tells which thread got the
                  // lock first after the main thread let it go.
                  s->waiterTurn = ++s->order;
                  LeaveCriticalSection(s->lock);
                  SetEvent(s->done);
                  return 0;
                },
                &shared),
            nullptr);
  while (!shared.starting) Sleep(1);
  Sleep(200);  // the waiter is asleep in EnterCriticalSection by now
  LeaveCriticalSection(&lock);
  // Entered again at once, without a pause. With a lock that lets the running thread take it back,
  // the main thread would get turn 1; with a handover the waiter gets 1 and this thread 2.
  EnterCriticalSection(&lock);
  const int ownTurn = ++shared.order;
  LeaveCriticalSection(&lock);
  WaitForSingleObject(shared.done, INFINITE);
  EXPECT_EQ(shared.waiterTurn, 1);
  EXPECT_EQ(ownTurn, 2);
  CloseHandle(shared.done);
  DeleteCriticalSection(&lock);
}

}  // namespace
