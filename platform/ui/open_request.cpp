// The single-instance open request: the request text, the private socket
// folder, the server on the UI thread and the client of a second start.
#include "platform/ui/open_request.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kMaxPath = 4096;
// A start with several paths sends them in one request; a longer line is
// a flood.
constexpr size_t kMaxRequest = 256 * 1024;
constexpr const char* kPrefix = "[open(\"";
constexpr const char* kSuffix = "\")]";

// A folder of ours that nobody else can enter (not a link).
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool PeerIsThisUser(int descriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// The socket's address; false when the path does not fit in one.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a server accepts on the socket (one whose queue is full counts).
bool SomeoneListens(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  ::close(fd);
  return listens;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FormatOpenRequest(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string request = kPrefix;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      // A tab or a line break in a file name travels as \xHH: the request
      // itself stays one line of printable text.
      request += "\\x";
      request += kHex[byte >> 4];
      request += kHex[byte & 0xF];
      continue;
    }
    if (c == '"' || c == '\\') request += '\\';
    request += c;
  }
  return request + kSuffix;
}

namespace {

// One [open("...")] frame from `start`; `end` gets the index past it.
bool ParseFrame(const std::string& request, size_t start, std::string& path, size_t& end) {
  const size_t prefix = std::strlen(kPrefix), suffix = std::strlen(kSuffix);
  if (request.size() < start + prefix + suffix || request.compare(start, prefix, kPrefix) != 0) return false;
  std::string result;
  size_t i = start + prefix;
  for (; i < request.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(request[i]);
    if (IsControl(c)) return false;
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= request.size()) return false;
      const char next = request[i + 1];
      if (next == '"' || next == '\\') {
        result += next;
        ++i;
      } else if (next == 'x' && i + 3 < request.size()) {
        // Only a control character may come as \xHH (never NUL): every
        // other byte has its one plain form.
        const int high = HexDigit(request[i + 2]), low = HexDigit(request[i + 3]);
        if (high < 0 || low < 0) return false;
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (byte == 0 || !IsControl(byte)) return false;
        result += static_cast<char>(byte);
        i += 3;
      } else {
        return false;
      }
      if (result.size() > kMaxPath) return false;
      continue;
    }
    result += static_cast<char>(c);
    if (result.size() > kMaxPath) return false;
  }
  // After the closing quote ")]" follows.
  if (i >= request.size() || request.compare(i, suffix, kSuffix) != 0 || result.empty()) return false;
  end = i + suffix;
  path = std::move(result);
  return true;
}

}  // namespace

BOOL ParseOpenRequest(const std::string& request, std::string& path) {
  path.clear();
  std::string parsed;
  size_t end = 0;
  if (!ParseFrame(request, 0, parsed, end) || end != request.size()) return FALSE;
  path = std::move(parsed);
  return TRUE;
}

std::string FormatOpenRequest(const std::vector<std::string>& paths) {
  std::string request;
  for (const std::string& path : paths) request += FormatOpenRequest(path);
  return request;
}

BOOL ParseOpenRequest(const std::string& request, std::vector<std::string>& paths) {
  paths.clear();
  std::vector<std::string> parsed;
  for (size_t at = 0; at < request.size() || parsed.empty();) {
    std::string path;
    if (!ParseFrame(request, at, path, at)) return FALSE;
    parsed.push_back(std::move(path));
  }
  paths = std::move(parsed);
  return TRUE;
}

std::string OpenRequestDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The socket's whole path must fit a socket address, or no server could
  // ever listen there.
  constexpr std::size_t kRoom = sizeof(sockaddr_un{}.sun_path) - sizeof "/miravel/open-request";
  std::string base;
  if (runtime && runtime[0] == '/' && std::strlen(runtime) <= kRoom && IsPrivateFolder(runtime)) {
    base = runtime;
  } else {
    // No usable runtime folder: a private one of our own in the temporary folder.
    base = "/tmp";
  }
  const std::string folder = base + (base == "/tmp" ? "/miravel-" + std::to_string(::getuid()) : "/miravel");
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return IsPrivateFolder(folder) ? folder : "";
}

std::string OpenRequestSocketPath() {
  const std::string folder = OpenRequestDirectory();
  return folder.empty() ? "" : folder + "/open-request";
}

namespace {

// The connections are handled when descriptors may have run out, and the
// sanitizer's type check of a call on a Qt object it has not met yet needs a
// pipe of its own to look at the object: without one it reports a fault that
// is not there and ends the test build. The check is off for these functions
// alone (their objects are the server's own, made here).
#if defined(__clang__) || defined(__GNUC__)
#define NoTypeCheckWithoutDescriptors __attribute__((no_sanitize("vptr")))
#else
#define NoTypeCheckWithoutDescriptors
#endif

// One accepted connection: its descriptor, closed when it goes, and what
// the peer has sent so far.
class Connection : public QObject {
 public:
  Connection(int descriptor, QObject* parent)
      : QObject(parent), fd(descriptor), notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)) {}
  NoTypeCheckWithoutDescriptors ~Connection() override { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The descriptor, no longer watched nor closed here.
  NoTypeCheckWithoutDescriptors int Release() {
    notifier->setEnabled(false);
    return std::exchange(fd, -1);
  }

  // At once, so that a flood's dropped connection frees its descriptor now.
  NoTypeCheckWithoutDescriptors void Close() {
    if (fd < 0) return;
    notifier->setEnabled(false);
    ::close(fd);
    fd = -1;
  }

  // Takes what has come; false when the peer has closed its end or failed.
  bool Receive() {
    char buffer[4096];
    while (fd >= 0 && received.size() <= kMaxRequest) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        received.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  int fd;
  QSocketNotifier* notifier;
  std::string received;
};

// More connections than this at once are a flood: the oldest goes first.
constexpr size_t kMaxConnections = 64;
constexpr int kSilentPeerMs = 5000;
constexpr int kRetryAcceptMs = 100;

// The election: the process holding the lock beside the socket is the one
// that serves. The kernel drops the lock when the process ends, however it
// ends, so a crashed server never blocks the next start.
struct ServerClaim {
  int fd = -1;
  std::string path;
  void Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    path.clear();
  }
};

// Never destroyed: the application object, itself static, may end its
// server after function statics are gone.
ServerClaim& Claim() {
  static auto* claim = new ServerClaim;
  return *claim;
}

}  // namespace

BOOL ClaimOpenRequestServer() {
  const std::string folder = OpenRequestDirectory();
  if (folder.empty()) return FALSE;
  const std::string lockPath = folder + "/open-request.lock";
  ServerClaim& claim = Claim();
  if (claim.fd >= 0 && claim.path == lockPath) return TRUE;
  claim.Release();
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return FALSE;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return FALSE;
  }
  claim.fd = fd;
  claim.path = lockPath;
  return TRUE;
}

void RaiseFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// One line a failure, then "opened" or "none"; never blocks (a peer that
// has gone or reads nothing loses it).
void SendOutcome(int fd, const OpenRequestOutcome& outcome) {
  if (fd < 0) return;
  std::string text;
  for (std::string line : outcome.failures) {
    for (char& c : line) {
      if (IsControl(static_cast<unsigned char>(c))) c = '?';
    }
    text += "failed " + line + "\n";
  }
  text += outcome.anyOpened ? "opened\n" : "none\n";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

// Reads lines after the first answer until "opened" or "none", the peer's
// end or the time is up.
void ReceiveOutcome(int fd, std::string rest, int timeoutMs, OpenRequestOutcome& outcome) {
  outcome = OpenRequestOutcome{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  for (;;) {
    size_t end;
    while ((end = rest.find('\n')) != std::string::npos) {
      const std::string line = rest.substr(0, end);
      rest.erase(0, end + 1);
      if (line == "opened" || line == "none") {
        outcome.anyOpened = line == "opened";
        return;
      }
      if (line.rfind("failed ", 0) == 0) outcome.failures.push_back(line.substr(7));
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    rest.append(buffer, static_cast<size_t>(n));
  }
  outcome.anyOpened = true;  // not told: taken as opened
}

}  // namespace

struct OpenRequestServer::Impl {
  QObject context;  // owns the notifier and the timers
  int listenFd = -1;
  std::string socketPath;
  ino_t socketInode = 0;  // the socket file we made, removed at the end only if still ours
  QSocketNotifier* notifier = nullptr;
  std::deque<QPointer<Connection>> connections;  // not answered yet, in the order accepted
  ManyHandler handler;
  // A request taken, not yet handed on, and the peer that waits for its
  // outcome (its descriptor ours to close).
  struct Pending {
    std::vector<std::string> paths;
    int replyFd = -1;
  };
  std::deque<Pending> pending;
  bool draining = false;
  bool ownsClaim = false;
  // A widgets application (it has boxes and dialogs), told at the start: a
  // type check while a flood holds the descriptors would fail.
  bool widgets = false;

  ~Impl() {
    // Closing calls nothing back, so the list walked stays as it is; the
    // connections themselves go with the context.
    for (const QPointer<Connection>& connection : connections) {
      if (connection) connection->Close();
    }
    connections.clear();
    for (const Pending& request : pending) {
      if (request.replyFd >= 0) ::close(request.replyFd);
    }
    if (listenFd >= 0) {
      struct stat info {};
      if (::lstat(socketPath.c_str(), &info) == 0 && info.st_ino == socketInode) ::unlink(socketPath.c_str());
      ::close(listenFd);
    }
    if (ownsClaim) Claim().Release();
  }

  bool Listen(const std::string& path) {
    sockaddr_un address;
    if (!SocketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.c_str());  // a socket file left by an instance that died
    struct stat info {};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 || ::lstat(path.c_str(), &info) != 0) {
      ::close(fd);
      return false;
    }
    listenFd = fd;
    socketPath = path;
    socketInode = info.st_ino;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context);
    QObject::connect(notifier, &QSocketNotifier::activated, &context, [this] { AcceptAll(); });
    return true;
  }

  NoTypeCheckWithoutDescriptors void DropOldest() {
    while (!connections.empty()) {
      QPointer<Connection> oldest = connections.front();
      connections.pop_front();
      if (oldest) {
        Drop(oldest);
        return;
      }
    }
  }

  // Closed now, deleted once its notifier's signal has returned.
  NoTypeCheckWithoutDescriptors void Drop(Connection* connection) {
    Forget(connection);
    connection->Close();
    connection->deleteLater();
  }

  // Takes every waiting connection. Out of file descriptors, the oldest
  // connection goes so that the new one can come in; with none to give up,
  // the server waits a moment and tries again: it never stops listening.
  NoTypeCheckWithoutDescriptors void AcceptAll() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        Serve(fd);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (!connections.empty()) {
          DropOldest();
          continue;
        }
        notifier->setEnabled(false);
        QTimer::singleShot(kRetryAcceptMs, &context, [this] {
          notifier->setEnabled(true);
          AcceptAll();
        });
      }
      return;  // EAGAIN: nothing more waits
    }
  }

  NoTypeCheckWithoutDescriptors void Serve(int fd) {
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      return;
    }
    while (connections.size() >= kMaxConnections) DropOldest();
    auto* connection = new Connection(fd, &context);
    connections.emplace_back(connection);
    QObject::connect(connection->notifier, &QSocketNotifier::activated, connection,
                     [this, connection] { Read(connection); });
    // A peer that says nothing is dropped after a while.
    QTimer::singleShot(kSilentPeerMs, connection, [this, connection] { Drop(connection); });
  }

  void Forget(Connection* connection) {
    for (auto it = connections.begin(); it != connections.end();) {
      it = (!*it || *it == connection) ? connections.erase(it) : it + 1;
    }
  }

  // One line of request; more than the longest request could be is a
  // flood, and a peer gone before its line ends is dropped.
  NoTypeCheckWithoutDescriptors void Read(Connection* connection) {
    const bool open = connection->Receive();
    const std::string& received = connection->received;
    const size_t end = received.find('\n');
    if (received.size() > kMaxRequest || end == std::string::npos) {
      if (received.size() > kMaxRequest || !open) Drop(connection);
      return;
    }
    std::vector<std::string> paths;
    const bool ok = ParseOpenRequest(received.substr(0, end), paths) != FALSE;
    const char* reply = ok ? "ok\n" : "error\n";
    ::send(connection->fd, reply, std::strlen(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
    // The peer hears the outcome once the paths are opened.
    const int replyFd = ok ? connection->Release() : -1;
    Drop(connection);
    if (ok) {
      pending.push_back(Pending{std::move(paths), replyFd});
      // After this connection's signal has returned.
      QTimer::singleShot(0, &context, [this] { Drain(); });
    }
  }

  // Hands the paths on in order, but never while a box or dialog is up: its
  // caller is in the middle of something that an open (one that replaces the
  // current window, say) must not pull away from under it.
  void Drain() {
    if (draining) return;
    draining = true;
    while (!pending.empty()) {
      if (widgets && QApplication::activeModalWidget()) {
        QTimer::singleShot(200, &context, [this] { Drain(); });
        break;
      }
      const Pending request = std::move(pending.front());
      pending.pop_front();
      const OpenRequestOutcome outcome = handler ? handler(request.paths) : OpenRequestOutcome{};
      SendOutcome(request.replyFd, outcome);
    }
    draining = false;
  }
};

OpenRequestServer::OpenRequestServer() : m_impl(std::make_unique<Impl>()) {}
OpenRequestServer::~OpenRequestServer() = default;

BOOL OpenRequestServer::IsListening() const { return m_impl->listenFd >= 0 ? TRUE : FALSE; }

BOOL OpenRequestServer::Start(Handler handler) {
  return StartMany([handler = std::move(handler)](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) handler(path);
    return OpenRequestOutcome{};
  });
}

BOOL OpenRequestServer::StartMany(ManyHandler handler) {
  if (m_impl->listenFd >= 0) return FALSE;
  const std::string socketPath = OpenRequestSocketPath();
  if (socketPath.empty()) return FALSE;
  // Another process holds the election: it serves, this one does not.
  if (!ClaimOpenRequestServer()) return FALSE;
  // A running server of this process keeps its socket.
  if (SomeoneListens(socketPath)) return FALSE;
  RaiseFileLimit();
  if (!m_impl->Listen(socketPath)) return FALSE;
  m_impl->ownsClaim = true;
  m_impl->widgets = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  m_impl->handler = std::move(handler);
  return TRUE;
}

BOOL SendOpenRequest(const std::string& path, int timeoutMs) {
  return SendOpenRequest(std::vector<std::string>{path}, timeoutMs);
}

BOOL SendOpenRequest(const std::vector<std::string>& paths, int timeoutMs, OpenRequestOutcome* outcome, int outcomeMs) {
  if (outcome) *outcome = OpenRequestOutcome{};
  const std::string socketPath = OpenRequestSocketPath();
  if (socketPath.empty() || paths.empty()) return FALSE;
  for (const std::string& path : paths) {
    if (path.empty() || path.size() > kMaxPath) return FALSE;
  }
  const std::string request = FormatOpenRequest(paths) + "\n";
  if (request.size() > kMaxRequest) return FALSE;
  sockaddr_un address;
  if (!SocketAddress(socketPath, address)) return FALSE;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  BOOL delivered = FALSE;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (sent == request.size()) {
      std::string reply;
      pollfd waiting{fd, POLLIN, 0};
      char buffer[16];
      bool closed = false;
      while (reply.find('\n') == std::string::npos && ::poll(&waiting, 1, timeoutMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          closed = true;
          break;
        }
        reply.append(buffer, static_cast<size_t>(n));
      }
      // A busy instance that has not answered yet still has the request
      // queued and opens it when it gets to it; a refusal or a peer that
      // went away is not a delivery.
      const size_t end = reply.find('\n');
      const bool answered = end != std::string::npos;
      delivered = answered ? (reply.compare(0, end + 1, "ok\n") == 0 ? TRUE : FALSE) : (closed ? FALSE : TRUE);
      if (delivered && answered && outcome) ReceiveOutcome(fd, reply.substr(end + 1), outcomeMs, *outcome);
    }
  }
  ::close(fd);
  return delivered;
}

BOOL HandOverOpenRequest(const std::string& path, int waitMs) {
  return HandOverOpenRequest(std::vector<std::string>{path}, waitMs);
}

BOOL HandOverOpenRequest(const std::vector<std::string>& paths, int waitMs, OpenRequestOutcome* outcome) {
  sockaddr_un address;
  if (!SocketAddress(OpenRequestSocketPath(), address)) return FALSE;  // no server can listen there
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (SendOpenRequest(paths, 5000, outcome)) return TRUE;
    if (ClaimOpenRequestServer() || OpenRequestDirectory().empty()) return FALSE;
    // Elected elsewhere but not listening yet (starting, or just ending).
    if (std::chrono::steady_clock::now() >= deadline) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string OpenRequestPathFromCommandLine(const std::string& commandLine) {
  const std::string path = PathToOpen(commandLine);
  return path.empty() ? path : AbsolutePath(path);
}

std::vector<std::string> OpenRequestPathsFromArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    std::string path = OpenRequestPathFromCommandLine(argument);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}
