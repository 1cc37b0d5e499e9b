// The processor's vector sets, asked once, and the switch that turns every
// vector loop to its plain form.
#include "platform/kernel/vector_loops.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Only the exact text "0" switches the loops off; an unset or empty variable leaves them on.
bool SwitchedOnByEnvironment() {
  const char* value = std::getenv("MIRAVEL_VECTOR_LOOPS");
  return !value || std::strcmp(value, "0") != 0;
}

// The static is set up on the first call, so the environment is read once and later changes to it
// have no effect.
std::atomic<bool>& Switch() {
  static std::atomic<bool> on{SwitchedOnByEnvironment()};
  return on;
}

bool ProcessorHas(VectorSet set) {
#ifdef MIRAVEL_X86
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  switch (set) {
    case VectorSet::Ssse3:
      return ssse3;
    case VectorSet::Sse41:
      return sse41;
    case VectorSet::Avx2:
      return avx2;
  }
#endif
  (void)set;
  return false;
}

}  // namespace

// The processor check guards the switch: turning the loops on never selects a set the processor
// lacks.
bool UseVectorLoops(VectorSet set) { return ProcessorHas(set) && Switch().load(std::memory_order_relaxed); }

void EnableVectorLoops(bool enabled) { Switch().store(enabled, std::memory_order_relaxed); }
