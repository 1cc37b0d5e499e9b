// Several processes writing one profile file: none loses another's update,
// and one killed in the middle of a save leaves the file whole and nothing
// behind once the next save has run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/kernel/profile_write_batch.h"
#include "tests/support/test_env.h"

namespace {

// Runs the body in a child process; returns its pid. The child never
// returns into the test.
template <class Body>
pid_t Spawn(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The names in the folder other than the file itself.
std::vector<std::string> Leftovers(const std::filesystem::path& file) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename() != file.filename()) names.push_back(entry.path().filename());
  return names;
}

const char* const kOptionKeys[] = {"SM", "BT", "DM", "DA", "UC", "OM", "CC", "M1", "JM",
                                   "JQ", "JD", "JU", "SS", "PL", "PR", "PT", "PB"};

// One save of the options, as the viewer's exit makes it: every key in turn.
void SaveOptionsAs(ProfileStore& store, int value) {
  for (const char* key : kOptionKeys) store.WriteInt("Defaults", key, value);
}

TEST(ProfileWriters, ConcurrentProcessesLoseNoUpdate) {
  testing_support::TempHome home;
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  ASSERT_TRUE(store.WriteString("Defaults", "DD", "/start"));
  constexpr int kWriters = 4;
  constexpr int kKeys = 25;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
        const std::string value = std::to_string(w * 1000 + k);
        // Half go through the store, half through the profile-file call, which share the lock.
        ok = ok && (w % 2 == 0 ? store.WriteString("Defaults", key, value)
                               : WritePrivateProfileStringA("Defaults", key.c_str(), value.c_str(),
                                                            store.FileName().c_str()) == TRUE);
      }
      _exit(ok ? 0 : 1);
    }));
  }
  for (pid_t pid : writers) {
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer reported a failure";
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      if (store.GetInt("Defaults", "W" + std::to_string(w) + "K" + std::to_string(k), -1) != w * 1000 + k) ++missing;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(store.GetString("Defaults", "DD", ""), "/start");
  EXPECT_TRUE(Leftovers(store.FileName()).empty());
}

TEST(ProfileWriters, KilledSavesLeaveTheOptionsFileWholeAndTheNextSaveTidies) {
  testing_support::TempHome home;
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  SaveOptionsAs(store, 0);
  std::mt19937 random(21);
  for (int round = 0; round < 25; ++round) {
    const pid_t saver = Spawn([&] {
      for (int value = 1;; ++value) SaveOptionsAs(store, value);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 15000));
    kill(saver, SIGKILL);
    WaitFor(saver);
    for (const char* key : kOptionKeys) ASSERT_GE(store.GetInt("Defaults", key, -1), 0) << key << " round " << round;
  }
  // Killed for certain between writing its temporary and renaming it.
  const pid_t killed = Spawn([&] {
    kernel_testing::SetProfileWriteInterrupt([](const std::string&) {
      raise(SIGKILL);
      return false;
    });
    SaveOptionsAs(store, 99);
  });
  EXPECT_TRUE(WIFSIGNALED(WaitFor(killed)));
  EXPECT_FALSE(Leftovers(store.FileName()).empty());
  for (const char* key : kOptionKeys) EXPECT_GE(store.GetInt("Defaults", key, -1), 0) << key;

  SaveOptionsAs(store, 7);
  for (const char* key : kOptionKeys) EXPECT_EQ(store.GetInt("Defaults", key, -1), 7) << key;
  EXPECT_EQ(Leftovers(store.FileName()), std::vector<std::string>{});
}

}  // namespace

namespace {

// A lock someone else holds and never lets go (another user's viewer, a
// stuck process): the keys of one close are written anyway, under one wait.
TEST(ProfileWriters, ALockSomeoneElseHoldsDelaysTheWritesOnceAndLosesNone) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", "[Settings]\nCS0=100\n");
  const std::string lockPath = std::filesystem::path(file).parent_path() / ".boat.mcf.lock";
  const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // its own open file: our writes' locks conflict with it
  {
    const ProfileWriteBatch batch;
    for (const char* key : {"CS0", "CS1", "CS2", "CS3", "SM"})
      EXPECT_TRUE(WritePrivateProfileStringA("Settings", key, "120", file.c_str())) << key;
  }
  for (const char* key : {"CS0", "CS1", "CS2", "CS3", "SM"})
    EXPECT_EQ(GetPrivateProfileIntA("Settings", key, 0, file.c_str()), 120u) << key;
  EXPECT_TRUE(std::filesystem::exists(lockPath));  // the holder's lock file is left to it
  ::close(held);
}

}  // namespace
