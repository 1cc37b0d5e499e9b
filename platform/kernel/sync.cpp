// Events and critical sections on std::mutex and std::condition_variable.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace {

class Event : public KernelObject {
 public:
  Event(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_signalled = true;
    }
    // An auto-reset event releases one waiter; the others keep waiting.
    if (m_manualReset)
      m_changed.notify_all();
    else
      m_changed.notify_one();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
  }

  DWORD Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto signalled = [this] { return m_signalled; };
    if (milliseconds == INFINITE) {
      m_changed.wait(lock, signalled);
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
      return WAIT_TIMEOUT;
    }
    // The wait that sees an auto-reset event signalled consumes it.
    if (!m_manualReset) m_signalled = false;
    return WAIT_OBJECT_0;
  }

 private:
  const bool m_manualReset;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_signalled;  // guarded by m_mutex
};

}  // namespace

HANDLE CreateEventA(LPVOID, BOOL manualReset, BOOL initialState, LPCSTR) {
  return kernel_internal::RegisterObject(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = kernel_internal::LookUpAs<Event>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = kernel_internal::LookUpAs<Event>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = kernel_internal::LookUpAs<Event>(handle);
  if (!object) return WAIT_FAILED;
  return object->Wait(milliseconds);
}

// Recursive, and handed over in the order it was asked for: a thread that
// leaves and at once enters again (a loader going from band to band) queues
// behind one that was already waiting (a view that wants to draw), instead
// of taking the lock back before the waiter wakes.
struct CriticalSectionImpl {
  std::mutex mutex;
  std::condition_variable turn;
  unsigned long long nextTicket = 0;
  unsigned long long serving = 0;
  std::thread::id owner;
  int depth = 0;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new CriticalSectionImpl; }

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete cs->impl;
  cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionImpl& c = *cs->impl;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(c.mutex);
  if (c.depth > 0 && c.owner == self) {
    ++c.depth;
    return;
  }
  const unsigned long long ticket = c.nextTicket++;
  c.turn.wait(lock, [&] { return c.serving == ticket; });
  c.owner = self;
  c.depth = 1;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionImpl& c = *cs->impl;
  {
    std::lock_guard lock(c.mutex);
    if (c.depth == 0 || c.owner != std::this_thread::get_id()) return;  // not held by this thread
    if (--c.depth > 0) return;
    c.owner = std::thread::id();
    ++c.serving;
  }
  c.turn.notify_all();
}
