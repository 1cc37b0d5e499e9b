// The profile writes of one close or one exit, batched: while a
// ProfileWriteBatch lives, each file its thread writes is locked once, at its
// first write, and held until the batch ends, and all files share one wait
// for other writers of about a second. A lock someone else holds then costs
// the user that second once, and the keys are written anyway.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace kernel_internal {
class ProfileWriteLock;
// The batch's lock on the target (made at the first write), or null when
// the calling thread has no batch.
const ProfileWriteLock* BatchWriteLock(const std::string& target);
}  // namespace kernel_internal

class ProfileWriteBatch {
 public:
  ProfileWriteBatch();
  ~ProfileWriteBatch();
  ProfileWriteBatch(const ProfileWriteBatch&) = delete;
  ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

 private:
  friend const kernel_internal::ProfileWriteLock* kernel_internal::BatchWriteLock(const std::string& target);
  bool m_bOutermost;  // a batch inside another adds nothing to it
  std::chrono::steady_clock::time_point m_deadline;
  std::map<std::string, std::unique_ptr<kernel_internal::ProfileWriteLock>> m_locks;
};
