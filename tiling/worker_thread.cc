/*
 * Masks the stop signals around a thread's creation and reports a failed start through Fail.
 */
#include "tiling/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <string>

#include "picture/error.h"

namespace tilvex {

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, &before_);
}

// Restores the whole saved mask instead of unblocking the three, so a signal blocked beforehand
// stays blocked.
StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void FailThreadStart(const std::system_error& error) {
  // Fail must not return, as Started has no value to give after this call.
  Fail(Fault::kThreadStart, {.text = error.what()});
}

}  // namespace tilvex
