// Whether a thread of this process sleeps: what a test waits for before it
// lets go of what that thread is about to wait on.
#pragma once

#include <sys/types.h>

#include <atomic>

namespace testing_support {

// The calling thread's own id, for SleepsNow from another thread.
pid_t CurrentThreadId();

// True while the thread `tid` sleeps ('S': in a wait for a lock, a
// condition, an event).
bool SleepsNow(pid_t tid);

// Waits up to ten seconds for the thread whose id `tid` holds (0 until
// it is known) to sleep; false when it did not.
bool WaitUntilSleeps(const std::atomic<pid_t>& tid);

}  // namespace testing_support
