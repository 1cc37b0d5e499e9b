// Worker threads: detached std::threads with a nice-value priority, ended by
// returning or by AfxEndThread, which unwinds to the thread's trampoline.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"

namespace {

// Thrown by AfxEndThread and caught only by the trampoline. Deliberately not
// a std::exception nor a CUserException, so the program's handlers let it by.
struct ThreadExit {
  UINT code;
};

thread_local bool t_isWorker = false;
std::atomic<int> g_failNextStart{0};

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Windows priorities step one nice value each way from the process's:
// below normal is one above, lowest two, idle the weakest.
void ApplyPriority(int priority) {
  const pid_t tid = CurrentThreadId();
  errno = 0;
  const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (errno != 0) return;
  const int wanted = std::clamp(processNice - priority, -20, 19);
  if (wanted == getpriority(PRIO_PROCESS, static_cast<id_t>(tid))) return;
  // Raising priority needs privileges; a thread that cannot get it simply
  // runs at the inherited one.
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), wanted);
}

void RunWorker(std::unique_ptr<CWinThread> self, AFX_THREADPROC proc, LPVOID param, int priority) {
  t_isWorker = true;
  self->m_nThreadID = static_cast<DWORD>(CurrentThreadId());
  ApplyPriority(priority);
  try {
    proc(param);
  } catch (const ThreadExit&) {
  }
}

}  // namespace

namespace kernel_testing {
void FailNextThreadStart(int errnoValue) { g_failNextStart = errnoValue; }
}  // namespace kernel_testing

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT, DWORD, LPVOID) {
  if (const int injected = g_failNextStart.exchange(0); injected != 0) {
    errno = injected;
    SetLastErrorFromErrno();
    return nullptr;
  }
  auto thread = std::make_unique<CWinThread>();
  CWinThread* result = thread.get();
  try {
    std::thread worker(RunWorker, std::move(thread), proc, param, priority);
    worker.detach();
  } catch (const std::system_error& error) {
    errno = error.code().value();
    SetLastErrorFromErrno();
    return nullptr;
  }
  // The object deletes itself when the thread ends; callers only test it
  // against null, so it is never read after that.
  return result;
}

void AfxEndThread(UINT exitCode) {
  if (!t_isWorker) {
    std::fputs("AfxEndThread called outside a worker thread\n", stderr);
    std::abort();
  }
  throw ThreadExit{exitCode};
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
