// The handle table: handles stay valid until CloseHandle, and a waiter keeps
// its object alive even if another thread closes the handle meanwhile.
#include "platform/kernel/kernel_object.h"

#include <mutex>
#include <unordered_map>

namespace kernel_internal {

namespace {
std::mutex g_tableMutex;
std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& Table() {
  static auto* table = new std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>;  // lives to the end
  return *table;
}
}  // namespace

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
  HANDLE handle = object.get();
  std::lock_guard<std::mutex> lock(g_tableMutex);
  Table()[handle] = std::move(object);
  return handle;
}

std::shared_ptr<KernelObject> LookUp(HANDLE handle) {
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = Table().find(handle);
    if (it != Table().end()) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool Unregister(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(g_tableMutex);
  auto it = Table().find(handle);
  if (it == Table().end()) return false;
  doomed = std::move(it->second);
  Table().erase(it);
  return true;
}

}  // namespace kernel_internal

BOOL CloseHandle(HANDLE handle) {
  if (kernel_internal::Unregister(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
