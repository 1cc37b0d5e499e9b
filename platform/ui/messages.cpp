// The handle registry and message delivery through Qt's event loop.
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/ui/drop.h"

namespace {

// A poster's event reaches the UI thread through Qt's queue, whose lock race
// checkers cannot see: each post counts here with release order after the
// event is made, and the UI thread reads the count with acquire order before
// it reads or frees an event, which orders the two for any checker.
std::atomic<unsigned> g_postsMade{0};

class PostedMessageEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  PostedMessageEvent(std::uintptr_t id, UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(Kind()), m_id(id), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
  // A drop that never reached its window (gone meanwhile, or the program
  // ended first) is freed here; the window frees the ones it gets.
  ~PostedMessageEvent() override {
    g_postsMade.load(std::memory_order_acquire);
    if (!m_delivered && m_message == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(m_wParam));
  }
  bool m_delivered = false;
  std::uintptr_t m_id;
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
};

class Registry {
 public:
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, CMessageTarget*> targets;
  std::uintptr_t nextId = 0x10000;
};

Registry& TheRegistry() {
  static auto* registry = new Registry;  // lives as long as the process
  return *registry;
}

// Receives posted messages on the UI thread and hands them to their window.
class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    g_postsMade.load(std::memory_order_acquire);
    if (e->type() != PostedMessageEvent::Kind()) return QObject::event(e);
    auto* posted = static_cast<PostedMessageEvent*>(e);
    CMessageTarget* target = nullptr;
    {
      auto& registry = TheRegistry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      auto it = registry.targets.find(posted->m_id);
      if (it != registry.targets.end()) target = it->second;
    }
    // Unregistering happens on this thread too, so the target cannot go
    // away between the look-up and the call.
    if (target) {
      posted->m_delivered = true;
      target->WindowProc(posted->m_message, posted->m_wParam, posted->m_lParam);
    }
    return true;
  }
};

// Made under the registry lock by the first poster; moved to the
// application's thread so delivery is always on the UI thread.
Dispatcher* TheDispatcher() {
  static Dispatcher* dispatcher = nullptr;
  if (!dispatcher) {
    dispatcher = new Dispatcher;
    if (auto* app = QCoreApplication::instance()) dispatcher->moveToThread(app->thread());
  }
  return dispatcher;
}

}  // namespace

HWND RegisterWindowHandle(CMessageTarget* target) {
  auto& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::uintptr_t id = registry.nextId++;
  registry.targets[id] = target;
  return reinterpret_cast<HWND>(id);
}

void UnregisterWindowHandle(HWND hwnd) {
  auto& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.targets.erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

CMessageTarget* TargetFromHandle(HWND hwnd) {
  auto& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.targets.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == registry.targets.end() ? nullptr : it->second;
}

BOOL IsWindow(HWND hwnd) { return TargetFromHandle(hwnd) != nullptr ? TRUE : FALSE; }

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!QCoreApplication::instance()) return FALSE;
  auto& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto id = reinterpret_cast<std::uintptr_t>(hwnd);
  if (registry.targets.find(id) == registry.targets.end()) return FALSE;
  auto* posted = new PostedMessageEvent(id, message, wParam, lParam);
  g_postsMade.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(TheDispatcher(), posted);
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CMessageTarget* target = TargetFromHandle(hwnd);
  return target ? target->WindowProc(message, wParam, lParam) : 0;
}
