// The single-instance open request: the request text, the private socket
// folder, the server on the UI thread and the client of a second start.
#include "platform/ui/open_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kMaxPath = 4096;
constexpr qint64 kMaxRequest = 2 * kMaxPath + 16;  // every character escaped, plus the frame
constexpr const char* kPrefix = "[open(\"";
constexpr const char* kSuffix = "\")]";

// A folder of ours that nobody else can enter (not a link).
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool PeerIsThisUser(qintptr descriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

}  // namespace

std::string FormatOpenRequest(const std::string& path) {
  std::string request = kPrefix;
  for (char c : path) {
    if (c == '"' || c == '\\') request += '\\';
    request += c;
  }
  return request + kSuffix;
}

BOOL ParseOpenRequest(const std::string& request, std::string& path) {
  path.clear();
  const size_t prefix = std::strlen(kPrefix), suffix = std::strlen(kSuffix);
  if (request.size() < prefix + suffix || request.compare(0, prefix, kPrefix) != 0) return FALSE;
  std::string result;
  size_t i = prefix;
  for (; i < request.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(request[i]);
    if (c < 0x20 || c == 0x7F) return FALSE;
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= request.size()) return FALSE;
      const char next = request[i + 1];
      if (next != '"' && next != '\\') return FALSE;
      result += next;
      ++i;
      continue;
    }
    result += static_cast<char>(c);
    if (result.size() > kMaxPath) return FALSE;
  }
  // After the closing quote only ")]" may follow.
  if (i >= request.size() || request.compare(i, std::string::npos, kSuffix) != 0) return FALSE;
  if (result.empty()) return FALSE;
  path = std::move(result);
  return TRUE;
}

std::string OpenRequestDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) {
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

struct OpenRequestServer::Impl {
  QLocalServer server;
  Handler handler;
  std::deque<std::string> pending;  // paths taken, not yet handed on
  bool draining = false;

  // Hands the paths on in order, but never while a box or dialog is up: its
  // caller is in the middle of something that an open (one that replaces the
  // current window, say) must not pull away from under it.
  void Drain() {
    if (draining) return;
    draining = true;
    while (!pending.empty()) {
      if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget()) {
        QTimer::singleShot(200, &server, [this] { Drain(); });
        break;
      }
      const std::string path = std::move(pending.front());
      pending.pop_front();
      if (handler) handler(path);
    }
    draining = false;
  }
};

OpenRequestServer::OpenRequestServer() : m_impl(std::make_unique<Impl>()) {}
OpenRequestServer::~OpenRequestServer() = default;

BOOL OpenRequestServer::IsListening() const { return m_impl->server.isListening() ? TRUE : FALSE; }

BOOL OpenRequestServer::Start(Handler handler) {
  const std::string socketPath = OpenRequestSocketPath();
  if (socketPath.empty()) return FALSE;
  m_impl->handler = std::move(handler);
  const QString name = QString::fromStdString(socketPath);
  // A running instance keeps its socket: listening would replace the file.
  {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) return FALSE;
  }
  QLocalServer::removeServer(name);  // a socket file left by an instance that died
  m_impl->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_impl->server.listen(name)) return FALSE;
  Impl* impl = m_impl.get();
  QObject::connect(&impl->server, &QLocalServer::newConnection, &impl->server, [impl] {
    while (QLocalSocket* socket = impl->server.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      if (!PeerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        continue;
      }
      // A peer that says nothing is dropped after a while.
      QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [impl, socket] {
        if (socket->bytesAvailable() > kMaxRequest || !socket->canReadLine()) {
          if (socket->bytesAvailable() > kMaxRequest) socket->abort();
          return;
        }
        QByteArray line = socket->readLine(kMaxRequest + 1);
        if (line.endsWith('\n')) line.chop(1);
        std::string path;
        const bool ok = ParseOpenRequest(line.toStdString(), path) != FALSE;
        socket->write(ok ? "ok\n" : "error\n");
        socket->flush();
        socket->disconnectFromServer();
        if (ok) {
          impl->pending.push_back(std::move(path));
          // After this socket's signal has returned.
          QTimer::singleShot(0, &impl->server, [impl] { impl->Drain(); });
        }
      });
    }
  });
  return TRUE;
}

BOOL SendOpenRequest(const std::string& path, int timeoutMs) {
  const std::string socketPath = OpenRequestSocketPath();
  if (socketPath.empty() || path.empty() || path.size() > kMaxPath) return FALSE;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return FALSE;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return FALSE;
  BOOL delivered = FALSE;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = FormatOpenRequest(path) + "\n";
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
      const bool answered = reply.find('\n') != std::string::npos;
      delivered = answered ? (reply == "ok\n" ? TRUE : FALSE) : (closed ? FALSE : TRUE);
    }
  }
  ::close(fd);
  return delivered;
}

std::string OpenRequestPathFromCommandLine(const std::string& commandLine) {
  // Any character may be in a file name here, a quote too: a name that is
  // there as it stands is taken so.
  if (PathFileExistsA(commandLine.c_str())) return AbsolutePath(commandLine);
  std::string path = commandLine;
  for (char& c : path) {
    if (c == '"') c = ' ';
  }
  const auto first = path.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  path = path.substr(first, path.find_last_not_of(" \t\r\n") - first + 1);
  return AbsolutePath(path);
}
