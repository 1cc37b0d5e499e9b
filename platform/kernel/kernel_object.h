// The handle table shared by the kernel's object kinds (events, files,
// mappings): a HANDLE is the address of a live object registered here, so a
// stale or foreign handle is refused instead of being dereferenced.
#pragma once

#include <memory>

#include "platform/kernel/kernel.h"

struct KernelObject {
  virtual ~KernelObject() = default;
};

namespace kernel_internal {

// Registers a new object and returns its handle.
HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
// The live object of a handle (kept alive while the caller holds it), or
// null with ERROR_INVALID_HANDLE when the handle names nothing.
std::shared_ptr<KernelObject> LookUp(HANDLE handle);
// Forgets a handle; the object goes when its last user lets go.
bool Unregister(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookUpAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(LookUp(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace kernel_internal
