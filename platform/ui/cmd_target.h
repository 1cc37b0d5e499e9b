// Objects that take commands: the run-time class record, the command map,
// the update handlers (CCmdUI) and the counted wait cursor.
//
// Commands are bound in a class's constructor, one line per entry:
//   AddCommandHandler(ID_VIEW_ZOOMIN, [this] { OnZoomIn(); });
//   AddUpdateHandler(ID_VIEW_ZOOMIN, [this](CCmdUI* ui) { OnUpdateZoomIn(ui); });
// A command travels the active chain: active view, its document, its child
// frame, the main frame, the application; the first target that has a
// handler for the id takes it. The update of an id runs the first update
// handler found on the same chain; with none, the item is enabled exactly
// when some target of the chain has a command handler for it.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel/wintypes.h"

class CObject;

// What RUNTIME_CLASS names: a class's name and a factory for it.
struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

class CObject {
 public:
  virtual ~CObject() = default;
};

template <class T>
CRuntimeClass* RuntimeClassOf(const char* name) {
  static CRuntimeClass info{name, []() -> CObject* { return new T; }};
  return &info;
}
#define RUNTIME_CLASS(T) (::RuntimeClassOf<T>(#T))

// The state of one menu item or toolbar button while update handlers run.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;  // position of the item in its menu or bar

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  // 0 unchecked, 1 checked, 2 indeterminate (shown as checked).
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCSTR text);

  // What the handlers set (read by the menus, bars and tests).
  bool m_bEnabled = true;
  int m_nCheck = 0;
  bool m_bTextSet = false;
  std::string m_strText;
  bool m_bEnableChanged = false;  // Enable was called
};

class CCmdTarget : public CObject {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // The command map of this object.
  void AddCommandHandler(UINT id, std::function<void()> handler);
  // One handler for ids first..last; it receives the id.
  void AddCommandRangeHandler(UINT first, UINT last, std::function<void(UINT)> handler);
  void AddUpdateHandler(UINT id, std::function<void(CCmdUI*)> handler);
  void AddUpdateRangeHandler(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

  // pCmdUI null: runs the command handler for id. Otherwise runs the update
  // handler. TRUE when this object (or what it routes to) had one. Views,
  // frames and the application override it to extend the route.
  virtual BOOL OnCmdMsg(UINT id, CCmdUI* pCmdUI);
  // TRUE when this object itself has a command handler for id.
  BOOL HasCommandHandler(UINT id) const;

  // The counted hourglass: begin adds one, end subtracts one (never below
  // zero); the wait cursor shows while the count is positive.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // Only this object's own map, not the route.
  BOOL DispatchOwnCommand(UINT id, CCmdUI* pCmdUI);

 private:
  struct RangeHandler {
    UINT first, last;
    std::function<void(UINT)> command;
    std::function<void(CCmdUI*)> update;
  };
  std::unordered_map<UINT, std::function<void()>> m_commands;
  std::unordered_map<UINT, std::function<void(CCmdUI*)>> m_updates;
  std::vector<RangeHandler> m_ranges;
};

// The wait cursor's count (for tests and the bars).
int GetWaitCursorCount();
