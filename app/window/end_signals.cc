#include "app/window/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace tilvex {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler only writes the signal's number into a pipe (all it may do
// safely); the event loop reads it.
int pipe_fds[2] = {-1, -1};

extern "C" void WriteSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  (void)!::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  if (pipe_fds[0] >= 0 || ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readSignal);
  struct sigaction action = {};
  action.sa_handler = WriteSignal;
  // The second signal finds the default action back in place: it ends the
  // program at once, whatever the first is still waiting for.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
}

EndSignals::~EndSignals() {
  if (notifier_ == nullptr) return;
  for (int signal_number : kSignals) std::signal(signal_number, SIG_DFL);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void EndSignals::readSignal() {
  unsigned char byte = 0;
  while (::read(pipe_fds[0], &byte, 1) == 1) {
    received_ = byte;
    emit ending(byte);
  }
}

}  // namespace tilvex
