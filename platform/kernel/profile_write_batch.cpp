// One lock per file and one shared wait for a batch of profile writes.
#include "platform/kernel/profile_write_batch.h"

#include <mutex>

#include "platform/kernel/profile_file_io.h"

namespace {

thread_local ProfileWriteBatch* t_batch = nullptr;

// Files whose lock a batch gave up on lately: the next batch (an exit writes
// the window's bars, then the options) does not wait on them again.
constexpr auto kRecentlyBusy = std::chrono::seconds(10);
std::mutex g_busyMutex;
std::map<std::string, std::chrono::steady_clock::time_point> g_busySince;  // guarded by g_busyMutex

bool RecentlyBusy(const std::string& target, std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> guard(g_busyMutex);
  const auto found = g_busySince.find(target);
  return found != g_busySince.end() && now - found->second < kRecentlyBusy;
}

void MarkBusy(const std::string& target, std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> guard(g_busyMutex);
  g_busySince[target] = now;
}

}  // namespace

ProfileWriteBatch::ProfileWriteBatch()
    : m_bOutermost(t_batch == nullptr),
      m_deadline(std::chrono::steady_clock::now() + kernel_internal::kBatchLockPatience) {
  if (m_bOutermost) t_batch = this;
}

ProfileWriteBatch::~ProfileWriteBatch() {
  if (m_bOutermost) t_batch = nullptr;
}

namespace kernel_internal {

const ProfileWriteLock* BatchWriteLock(const std::string& target) {
  ProfileWriteBatch* batch = t_batch;
  if (batch == nullptr) return nullptr;
  auto& lock = batch->m_locks[target];
  if (!lock) {
    const auto now = std::chrono::steady_clock::now();
    lock = std::make_unique<ProfileWriteLock>(target, RecentlyBusy(target, now) ? now : batch->m_deadline);
    if (lock->TimedOut()) MarkBusy(target, std::chrono::steady_clock::now());
  }
  return lock.get();
}

}  // namespace kernel_internal
