// The signals that ask a program to end (SIGTERM, what a session sends at
// logout, and SIGHUP), turned into a call on the event loop, so that the
// program ends as its own Exit command does: options saved, socket removed.
#pragma once

#include <functional>
#include <memory>

class EndSignalWatch {
 public:
  // From now on SIGTERM and SIGHUP call `onEnd` on the thread's event loop;
  // the handler itself only writes a byte to a pipe.
  explicit EndSignalWatch(std::function<void()> onEnd);
  // The signals' earlier handling comes back.
  ~EndSignalWatch();
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
