// Command maps, update handlers and the counted wait cursor.
#include "platform/ui/cmd_target.h"

#include <QApplication>
#include <QCursor>

// Handlers stored by id or by id range are looked up when OnCmdMsg passes an id to
// DispatchOwnCommand. A null CCmdUI selects the command handlers; otherwise an update handler runs
// and records its wishes in that object's fields. Separately, one global count shared by all
// targets decides when Qt's override cursor is pushed and popped.
void CCmdUI::Enable(BOOL on) {
  m_bEnabled = on != FALSE;
  m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetText(LPCSTR text) {
  m_strText = text ? text : "";
  m_bTextSet = true;
}

// A second handler for the same id replaces the first, whereas overlapping ranges are all kept and
// the earliest added wins.
void CCmdTarget::AddCommandHandler(UINT id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CCmdTarget::AddCommandRangeHandler(UINT first, UINT last, std::function<void(UINT)> handler) {
  m_ranges.push_back(RangeHandler{first, last, std::move(handler), {}});
}

void CCmdTarget::AddUpdateHandler(UINT id, std::function<void(CCmdUI*)> handler) { m_updates[id] = std::move(handler); }

void CCmdTarget::AddUpdateRangeHandler(UINT first, UINT last, std::function<void(CCmdUI*)> handler) {
  // The empty command slot keeps command lookups from matching an update-only range.
  m_ranges.push_back(RangeHandler{first, last, {}, std::move(handler)});
}

BOOL CCmdTarget::HasCommandHandler(UINT id) const {
  if (m_commands.count(id)) return TRUE;
  for (const auto& range : m_ranges) {
    if (range.command && id >= range.first && id <= range.last) return TRUE;
  }
  return FALSE;
}

// An exact id is tried before the ranges, so a single entry can override one id inside a range.
BOOL CCmdTarget::DispatchOwnCommand(UINT id, CCmdUI* pCmdUI) {
  if (pCmdUI) {
    if (auto it = m_updates.find(id); it != m_updates.end()) {
      it->second(pCmdUI);
      return TRUE;
    }
    for (const auto& range : m_ranges) {
      if (range.update && id >= range.first && id <= range.last) {
        auto handler = range.update;  // the handler may change the map
        handler(pCmdUI);
        return TRUE;
      }
    }
    return FALSE;
  }
  if (auto it = m_commands.find(id); it != m_commands.end()) {
    auto handler = it->second;  // the handler may destroy this object
    handler();
    return TRUE;
  }
  for (const auto& range : m_ranges) {
    if (range.command && id >= range.first && id <= range.last) {
      auto handler = range.command;
      handler(id);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, CCmdUI* pCmdUI) { return DispatchOwnCommand(id, pCmdUI); }

namespace {
int g_waitCount = 0;  // UI thread only

void ShowWaitCursor(bool show) {
  // Without a QApplication there is no cursor to change, yet the callers' count still moves.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (show) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}
}  // namespace

void CCmdTarget::BeginWaitCursor() {
  // Nested begins push only one override: counts 0, 1, 2 call Qt once, and the matching ends pop
  // it once, at 1 to 0.
  if (g_waitCount++ == 0) ShowWaitCursor(true);
}

void CCmdTarget::EndWaitCursor() {
  if (g_waitCount == 0) return;
  if (--g_waitCount == 0) ShowWaitCursor(false);
}

void CCmdTarget::RestoreWaitCursor() {
  // The count stays unchanged; an existing override is left alone, since a second push would
  // outlast the single pop.
  if (g_waitCount > 0 && qobject_cast<QApplication*>(QCoreApplication::instance()) && !QApplication::overrideCursor()) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
}

int GetWaitCursorCount() { return g_waitCount; }
