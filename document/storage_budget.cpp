// The process-wide account of picture storage and its budget.
#include "document/storage_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<std::int64_t> g_inUse{0};
// Zero or less leaves the system's figures in force.
std::atomic<std::int64_t> g_budgetForTests{0};
std::once_flag g_systemBudgetOnce;
std::int64_t g_systemBudget = -1;  // -1: the system did not say

std::int64_t SystemBudget() {
  // Measured once, whichever thread asks first. Later readings would already be lowered by the
  // pictures held, which inUse counts separately.
  std::call_once(g_systemBudgetOnce, [] {
    const std::int64_t available = AvailableMemoryBytes();
    if (available >= 0) g_systemBudget = BudgetFromAvailable(available);
  });
  return g_systemBudget;
}

// The most `bytes` may be with `inUse` counted, or -1 for no bound.
std::int64_t Headroom(std::int64_t inUse) {
  const std::int64_t forTests = g_budgetForTests.load();
  if (forTests > 0) return forTests - inUse;
  const std::int64_t budget = SystemBudget();
  if (budget < 0) return -1;
  // Memory taken since the first picture (by us or anyone) counts too.
  const std::int64_t available = AvailableMemoryBytes();
  // If the second reading fails, the first one's budget stands in for it.
  const std::int64_t now = available < 0 ? budget : BudgetFromAvailable(available);
  return std::min(budget - inUse, now);
}

}  // namespace

std::int64_t AvailableMemoryBytes() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (file == nullptr) return -1;
  std::int64_t bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    long long kib = 0;
    // Other lines do not match the literal text and are skipped. The figure is in units of 1024
    // bytes.
    if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) {
      bytes = static_cast<std::int64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

std::int64_t BudgetFromAvailable(std::int64_t available) {
  constexpr std::int64_t kLeastReserve = std::int64_t{512} << 20;
  // With 8 GiB available the reserve is a quarter, leaving 6 GiB. With 1 GiB the 512 MiB minimum
  // applies, leaving 512 MiB. Below that minimum the result is 0, not negative.
  return std::max<std::int64_t>(0, available - std::max(kLeastReserve, available / 4));
}

bool ReservePictureStorage(std::int64_t bytes) {
  std::int64_t inUse = g_inUse.load();
  do {
    const std::int64_t headroom = Headroom(inUse);
    if (headroom >= 0 && bytes > headroom) return false;
  } while (!g_inUse.compare_exchange_weak(inUse, inUse + bytes));
  return true;
}

// Takes the caller's figure unchecked, so it must be the one that was reserved.
void ReturnPictureStorage(std::int64_t bytes) { g_inUse.fetch_sub(bytes); }

std::int64_t PictureStorageInUse() { return g_inUse.load(); }

void SetPictureStorageBudget(std::int64_t bytes) { g_budgetForTests.store(bytes); }
