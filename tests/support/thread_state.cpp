/*
 * Reads a thread's scheduler state from Linux's /proc and polls it, so that one thread can tell
 * when another, whose id arrives through an atomic, has gone to sleep.
 */
#include "tests/support/thread_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testing_support {

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool SleepsNow(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The state follows the command name, which may hold any character.
  const std::size_t name = stat.rfind(')');
  // For "12 (a) b) S" the last ')' is at 8 and the state at 10; an unreadable file gives an empty
  // string and so false.
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

bool WaitUntilSleeps(const std::atomic<pid_t>& tid) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (tid != 0 && SleepsNow(tid)) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace testing_support
