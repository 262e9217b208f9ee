#include "tiling/worker_thread.h"

#include <pthread.h>
#include <signal.h>

#include <string>

#include "picture/error.h"

namespace tilvex {

void BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void FailThreadStart(const std::system_error& error) {
  Fail(Fault::kThreadStart, {.text = error.what()});
}

}  // namespace tilvex
