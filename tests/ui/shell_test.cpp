// The desktop registration files and the single-instance open request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/ui/end_signals.h"
#include "platform/ui/open_request.h"
#include "platform/ui/shell_registration.h"
#include "tests/support/test_env.h"

namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShellRegistration, DesktopEntryInTheDataHome) {
  testing_support::TempHome home;
  DesktopEntry entry;
  entry.name = "Miravel";
  entry.exec = QuoteExecArgument("/opt/my apps/mira$vel") + " %f";
  entry.mimeTypes = {"image/jpeg", "image/gif", "image/bmp", "image/x-photo-cd"};
  ASSERT_TRUE(WriteDesktopEntry(entry));
  const std::string text = Read(home.DataHome() / "applications/org.tarnwick.Miravel.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Miravel\n"), std::string::npos) << text;
  // Quoted for the Exec rules, then the backslash escaped for the file.
  EXPECT_NE(text.find("Exec=\"/opt/my apps/mira\\\\$vel\" %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=image/jpeg;image/gif;image/bmp;image/x-photo-cd;\n"), std::string::npos) << text;
}

TEST(ShellRegistration, DefaultsOnlyWhereNoneIsSet) {
  testing_support::TempHome home;
  const auto list = home.ConfigHome() / "mimeapps.list";
  {
    std::ofstream out(list);
    out << "[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\nimage/jpeg=other.desktop;\n"
           "image/gif=\n";
  }
  for (const char* type : {"image/jpeg", "image/gif", "image/bmp", "image/x-photo-cd"}) {
    EXPECT_TRUE(SetDefaultApplicationIfUnset(type, "miravel.desktop")) << type;
  }
  EXPECT_EQ(GetDefaultApplication("image/jpeg"), "other.desktop");   // kept
  EXPECT_EQ(GetDefaultApplication("image/gif"), "miravel.desktop");  // was empty
  EXPECT_EQ(GetDefaultApplication("image/bmp"), "miravel.desktop");
  EXPECT_EQ(GetDefaultApplication("image/x-photo-cd"), "miravel.desktop");
  const std::string text = Read(list);
  EXPECT_NE(text.find("[Added Associations]\nimage/png=viewer.desktop;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("image/gif=miravel.desktop;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("image/gif=\n"), std::string::npos) << text;

  // No file yet: the section is made.
  testing_support::TempHome fresh;
  EXPECT_TRUE(SetDefaultApplicationIfUnset("image/bmp", "miravel.desktop"));
  EXPECT_EQ(Read(fresh.ConfigHome() / "mimeapps.list"), "[Default Applications]\nimage/bmp=miravel.desktop;\n");
}

TEST(ShellRegistration, TheDefaultsLookupReadsEveryListInTheOrderOfTheBaseDirectories) {
  testing_support::TempHome home;
  ::setenv("XDG_CURRENT_DESKTOP", "Openbox:GNOME", 1);
  const std::string config = home.ConfigHome().string(), data = home.DataHome().string();
  const std::string systemConfig = home.ConfigDirs().string(), systemData = home.DataDirs().string();
  EXPECT_EQ(MimeAppsLookupFiles(), (std::vector<std::string>{
                                       config + "/openbox-mimeapps.list",
                                       config + "/gnome-mimeapps.list",
                                       config + "/mimeapps.list",
                                       systemConfig + "/openbox-mimeapps.list",
                                       systemConfig + "/gnome-mimeapps.list",
                                       systemConfig + "/mimeapps.list",
                                       data + "/applications/openbox-mimeapps.list",
                                       data + "/applications/gnome-mimeapps.list",
                                       data + "/applications/mimeapps.list",
                                       systemData + "/applications/openbox-mimeapps.list",
                                       systemData + "/applications/gnome-mimeapps.list",
                                       systemData + "/applications/mimeapps.list",
                                       data + "/applications/defaults.list",
                                       systemData + "/applications/defaults.list",
                                   }));
  // The first list that names a default wins; an empty value is none.
  home.WriteFile("config/mimeapps.list", "[Default Applications]\nimage/gif=\n");
  home.WriteFile("system-config/gnome-mimeapps.list", "[Default Applications]\nimage/gif=desktop.desktop;\n");
  home.WriteFile("system-data/applications/defaults.list", "[Default Applications]\nimage/gif=legacy.desktop\n");
  EXPECT_EQ(GetDefaultApplication("image/gif"), "desktop.desktop");
  EXPECT_EQ(GetDefaultApplication("image/bmp"), "");
}

TEST(ShellRegistration, ALinkedListStaysALink) {
  testing_support::TempHome home;
  const auto list = home.ConfigHome() / "mimeapps.list";
  const auto kept = home.ConfigHome() / "dotfiles" / "mimeapps.list";
  std::filesystem::create_directories(kept.parent_path());
  {
    std::ofstream out(kept);
    out << "[Default Applications]\nimage/png=viewer.desktop;\n";
  }
  // A list kept elsewhere through a link stays a link.
  std::filesystem::create_symlink(kept, list);
  EXPECT_TRUE(SetDefaultApplicationIfUnset("image/gif", "miravel.desktop"));
  EXPECT_TRUE(std::filesystem::is_symlink(list));
  EXPECT_EQ(Read(kept), "[Default Applications]\nimage/png=viewer.desktop;\nimage/gif=miravel.desktop;\n");
}

// Desktop files past 1 MiB (a sparse file of gigabytes) are unreadable, as
// profile files are: read as nothing, never rewritten, and quickly.
TEST(ShellRegistration, DesktopFilesOverOneMebibyteAreUnreadableAndKept) {
  testing_support::TempHome home;
  const auto list = home.ConfigHome() / "mimeapps.list";
  home.WriteFile("config/mimeapps.list", "[Default Applications]\nimage/png=viewer.desktop;\n");
  std::filesystem::resize_file(list, std::uintmax_t{256} << 20);
  const auto entry = home.DataHome() / "applications" / "org.tarnwick.Miravel.desktop";
  std::filesystem::create_directories(entry.parent_path());
  home.WriteFile("data/applications/org.tarnwick.Miravel.desktop", "[Desktop Entry]\nX-Miravel-Start-Entry=true\n");
  std::filesystem::resize_file(entry, std::uintmax_t{2} << 20);
  EXPECT_EQ(GetDefaultApplication("image/png"), "");
  EXPECT_FALSE(SetDefaultApplicationIfUnset("image/gif", "miravel.desktop"));
  EXPECT_FALSE(RenameDefaultApplication("viewer.desktop", "other.desktop"));
  EXPECT_FALSE(RemoveOwnDesktopEntry("org.tarnwick.Miravel.desktop"));
  DesktopEntry desktop;
  desktop.name = "Miravel";
  desktop.exec = "miravel %f";
  EXPECT_FALSE(WriteDesktopEntry(desktop));
  EXPECT_EQ(std::filesystem::file_size(list), std::uintmax_t{256} << 20);
  EXPECT_EQ(std::filesystem::file_size(entry), std::uintmax_t{2} << 20);
}

// A link put at a temporary's name (the old one was the target's name and
// the process id) is never written through: the temporary is made afresh.
TEST(ShellRegistration, ALinkAtATemporarysNameIsNotWrittenThrough) {
  testing_support::TempHome home;
  const auto victim = home.ConfigHome() / "victim";
  home.WriteFile("config/victim", "untouched\n");
  const auto list = home.ConfigHome() / "mimeapps.list";
  const auto entry = home.DataHome() / "applications" / "org.tarnwick.Miravel.desktop";
  std::filesystem::create_directories(entry.parent_path());
  for (const auto& target : {list, entry})
    std::filesystem::create_symlink(victim, target.string() + ".tmp" + std::to_string(::getpid()));
  EXPECT_TRUE(SetDefaultApplicationIfUnset("image/gif", "miravel.desktop"));
  DesktopEntry desktop;
  desktop.name = "Miravel";
  desktop.exec = "miravel %f";
  ASSERT_TRUE(WriteDesktopEntry(desktop));
  EXPECT_EQ(Read(victim), "untouched\n");
  EXPECT_FALSE(std::filesystem::is_symlink(list));
  EXPECT_FALSE(std::filesystem::is_symlink(entry));
  EXPECT_EQ(GetDefaultApplication("image/gif"), "miravel.desktop");
}

void PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// SIGTERM (a logout) and SIGHUP reach the event loop as a call, and the
// process lives on to end as its Exit command does.
TEST(EndSignals, EachEndSignalIsACallOnTheEventLoop) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    int calls = 0;
    {
      const EndSignalWatch watch([&] { ++calls; });
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_EQ(calls, 0);  // not from the handler
      PumpUntil([&] { return calls > 0; });
      EXPECT_EQ(calls, 1);
    }
    // The default comes back with the watch gone.
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

TEST(SingleInstance, ASecondStartHandsItsPathToTheFirst) {
  testing_support::TempHome home;
  EXPECT_FALSE(SendOpenRequest("/pics/boat.jpg", 500));  // nobody listens yet
  std::vector<std::string> opened;
  OpenRequestServer server;
  ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
  // The socket's folder is the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(OpenRequestDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto sent = std::async(std::launch::async, [] { return SendOpenRequest("/pics/my \"odd\" photo.jpg"); });
  PumpUntil(
      [&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && !opened.empty(); });
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(opened, (std::vector<std::string>{"/pics/my \"odd\" photo.jpg"}));

  // While a box or dialog is up, a request waits for it to close.
  {
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    auto later = std::async(std::launch::async, [] { return SendOpenRequest("/pics/later.jpg"); });
    PumpUntil([&] { return later.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(later.get());
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(opened.size(), 1u);
    dialog.hide();
    PumpUntil([&] { return opened.size() == 2; });
    EXPECT_EQ(opened.back(), "/pics/later.jpg");
  }

  // A second server cannot take the socket from the running one.
  OpenRequestServer second;
  EXPECT_FALSE(second.Start([](const std::string&) {}));
}

// A runtime folder too long for a socket address: the socket goes where it
// fits, as without a runtime folder, so a second start finds the first.
TEST(SingleInstance, ARuntimeFolderTooLongForASocketFallsBackToAShortPath) {
  testing_support::TempHome home;
  const std::filesystem::path deep = home.RuntimeDir() / std::string(60, 'r') / std::string(60, 'u');
  std::filesystem::create_directories(deep);
  std::filesystem::permissions(deep, std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  const std::string socketPath = OpenRequestSocketPath();
  EXPECT_LT(socketPath.size(), sizeof(sockaddr_un{}.sun_path));
  EXPECT_EQ(socketPath.rfind("/tmp/miravel-", 0), 0u) << socketPath;
  std::vector<std::string> opened;
  OpenRequestServer server;
  ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
  auto sent = std::async(std::launch::async, [] { return HandOverOpenRequest("/pics/boat.jpg", 10000); });
  PumpUntil([&] { return !opened.empty(); });
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(opened, (std::vector<std::string>{"/pics/boat.jpg"}));
}

TEST(SingleInstance, TheElectionLockDecidesWhoServesAndAHandOverWaitsForTheElected) {
  testing_support::TempHome home;
  const std::string lock = OpenRequestDirectory() + "/open-request.lock";
  // A second start in a process of its own, which begins to hand over only
  // once the election is held here, so it can never win it in between; made
  // before any lock is taken, so it holds none of this process's.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t waiter = ::fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) ::_exit(2);
    ::_exit(HandOverOpenRequest("/pics/boat.jpg", 10000) ? 0 : 1);
  }

  // Another start holds the election (a descriptor of its own on the lock):
  // this one may not serve, and its hand-over waits for the socket.
  const int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  OpenRequestServer loser;
  EXPECT_FALSE(loser.Start([](const std::string&) {}));
  EXPECT_FALSE(std::filesystem::exists(OpenRequestSocketPath()));
  EXPECT_FALSE(ClaimOpenRequestServer());
  EXPECT_FALSE(HandOverOpenRequest("/pics/boat.jpg", 300));  // gives up after the wait

  // This process is elected and begins to serve while the waiter waits: the
  // waiter reaches it.
  ::close(other);
  ASSERT_TRUE(ClaimOpenRequestServer());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::string> opened;
  OpenRequestServer elected;
  ASSERT_TRUE(elected.Start([&](const std::string& path) { opened.push_back(path); }));
  int status = -1;
  bool ended = false;
  PumpUntil(
      [&] {
        ended = ended || ::waitpid(waiter, &status, WNOHANG) == waiter;
        return ended && !opened.empty();
      },
      10000);
  if (!ended) ::kill(waiter, SIGKILL), ::waitpid(waiter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(opened, std::vector<std::string>{"/pics/boat.jpg"});
  ::close(go[0]);
  ::close(go[1]);
}

TEST(SingleInstance, AFloodOfConnectionsNeitherClosesTheSocketNorStarvesTheServer) {
  testing_support::TempHome home;
  std::vector<std::string> opened;
  OpenRequestServer server;
  ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
  // No request first, while descriptors are plenty: the server meets its
  // connections' Qt objects for the first time with none left. The
  // sanitizer's type check would need a pipe then; the server's connection
  // handling has the check suppressed, so the test build goes on.

  // Forty descriptors left below the limit, whatever is open above it, so
  // the flood really runs the server out of them.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int limit = 0;
  for (int free = 0; free < 40; ++limit) {
    if (::fcntl(limit, F_GETFD) == -1) ++free;
  }
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  // A thousand silent peers from another process, which has descriptors
  // enough; then, with the server out of them, a real request from there.
  const pid_t flood = ::fork();
  ASSERT_GE(flood, 0);
  if (flood == 0) {
    ::setrlimit(RLIMIT_NOFILE, &saved);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, OpenRequestSocketPath().c_str(), sizeof address.sun_path - 1);
    std::vector<int> peers;
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      peers.push_back(fd);
    }
    ::usleep(1500 * 1000);
    ::_exit(SendOpenRequest("/pics/after the flood.jpg", 3000) ? 0 : 1);
  }
  bool outOfDescriptors = false;  // fewer than two left, seen while the flood holds them
  int status = -1;
  bool ended = false;
  PumpUntil(
      [&] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
          ::close(ends[0]);
          ::close(ends[1]);
        } else {
          outOfDescriptors = outOfDescriptors || errno == EMFILE;
        }
        ended = ended || ::waitpid(flood, &status, WNOHANG) == flood;
        return ended && !opened.empty();
      },
      10000);
  if (!ended) ::kill(flood, SIGKILL), ::waitpid(flood, &status, 0);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(outOfDescriptors);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(opened, std::vector<std::string>{"/pics/after the flood.jpg"});
  EXPECT_TRUE(server.IsListening());
  EXPECT_TRUE(std::filesystem::exists(OpenRequestSocketPath()));
}

TEST(SingleInstance, AServerEndsCleanlyWithPeersStillConnected) {
  testing_support::TempHome home;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::vector<int> peers;
  {
    std::vector<std::string> opened;
    OpenRequestServer server;
    ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
    std::strncpy(address.sun_path, OpenRequestSocketPath().c_str(), sizeof address.sun_path - 1);
    // Silent peers, and one that asks and never reads the answer.
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      peers.push_back(fd);
    }
    const std::string request = FormatOpenRequest("/pics/asked.jpg") + "\n";
    ASSERT_EQ(::send(peers.back(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    PumpUntil([&] { return !opened.empty(); });
    EXPECT_EQ(opened, std::vector<std::string>{"/pics/asked.jpg"});
  }
  // Gone with the server: its socket file, and every peer sees the end.
  EXPECT_FALSE(std::filesystem::exists(address.sun_path));
  for (const int fd : peers) {
    char byte[8];
    ssize_t n;
    while ((n = ::recv(fd, byte, sizeof byte, 0)) > 0) {
    }
    EXPECT_EQ(n, 0);
    ::close(fd);
  }
}

// A peer that speaks the protocol by hand: sends `pieces` a moment apart,
// closes its sending end if asked, and gives what came back before the
// server closed the connection.
std::string Exchange(const std::vector<std::string>& pieces, bool closeSending) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, OpenRequestSocketPath().c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "no connection";
  for (const std::string& piece : pieces) {
    if (&piece != &pieces.front()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
  }
  if (closeSending) ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[64];
  pollfd waiting{fd, POLLIN, 0};
  while (::poll(&waiting, 1, 3000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

TEST(SingleInstance, EachConnectionIsAnsweredOnceOrDropped) {
  testing_support::TempHome home;
  std::vector<std::string> opened;
  OpenRequestServer server;
  ASSERT_TRUE(server.Start([&](const std::string& path) { opened.push_back(path); }));
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    bool closeSending;
    std::string reply;
  } cases[] = {
      // The answer, then what the paths came to once opened.
      {"in pieces, its sending end closed after the line", {"[open(\"/pics/a", ".jpg\")]\n"}, true, "ok\nopened\n"},
      {"not a request", {"[run(\"/pics/b.jpg\")]\n"}, false, "error\n"},
      {"longer than any request", {std::string(300000, 'a')}, false, ""},
      {"gone before its line ends", {"[open(\"/pics/c.jpg"}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = std::async(std::launch::async, [&c] { return Exchange(c.pieces, c.closeSending); });
    PumpUntil([&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    EXPECT_EQ(reply.get(), c.reply);
  }
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(opened, std::vector<std::string>{"/pics/a.jpg"});
  EXPECT_TRUE(server.IsListening());
}

TEST(SingleInstance, NoServiceInAFolderOthersCanEnter) {
  testing_support::TempHome home;
  const auto folder = home.RuntimeDir() / "miravel";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  EXPECT_EQ(OpenRequestDirectory(), "");
  OpenRequestServer server;
  EXPECT_FALSE(server.Start([](const std::string&) {}));
  EXPECT_FALSE(SendOpenRequest("/pics/boat.jpg", 200));
}

}  // namespace
