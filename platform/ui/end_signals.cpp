// SIGTERM and SIGHUP through a pipe to the event loop.
#include "platform/ui/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

int g_writeEnd = -1;  // the pipe the handler writes to; one watch at a time

void OnEndSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: losing this one loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

}  // namespace

struct EndSignalWatch::Impl {
  int fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous[2]{};
};

EndSignalWatch::EndSignalWatch(std::function<void()> onEnd) : m_impl(std::make_unique<Impl>()) {
  if (::pipe2(m_impl->fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default
  g_writeEnd = m_impl->fds[1];
  m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fds[0], QSocketNotifier::Read);
  const int readEnd = m_impl->fds[0];
  QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [readEnd, onEnd = std::move(onEnd)] {
    char bytes[16];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
    onEnd();
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) ::sigaction(kEndSignals[i], &action, &m_impl->previous[i]);
}

EndSignalWatch::~EndSignalWatch() {
  if (m_impl->fds[0] < 0) return;
  for (int i = 0; i < 2; ++i) ::sigaction(kEndSignals[i], &m_impl->previous[i], nullptr);
  m_impl->notifier.reset();
  g_writeEnd = -1;
  ::close(m_impl->fds[0]);
  ::close(m_impl->fds[1]);
}
