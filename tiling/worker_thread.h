// Starting the run's helper threads. A thread the system cannot start fails
// the run with an Error, as any other failure of the run does, instead of
// ending the process.
#ifndef TILVEX_TILING_WORKER_THREAD_H_
#define TILVEX_TILING_WORKER_THREAD_H_

#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace tilvex {

[[noreturn]] void FailThreadStart(const std::system_error& error);

// Calls `start`, which starts a thread (std::jthread, std::async), and
// returns what it returns.
template <class Start>
auto Started(Start&& start) {
  try {
    return std::forward<Start>(start)();
  } catch (const std::system_error& error) {
    FailThreadStart(error);
  }
}

// Keeps SIGINT, SIGTERM and SIGHUP away from the calling thread while it
// lives, then gives the thread back the signals it had.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// A thread that runs `work` and is joined when it goes out of scope. It
// starts with the stop signals blocked, so that they reach the thread that
// asks a job to stop, never one of its helpers, from its first instruction.
template <class Work>
std::jthread StartWorker(Work&& work) {
  const StopSignalsBlocked blocked;  // inherited by the new thread
  return Started([&] { return std::jthread(std::forward<Work>(work)); });
}

}  // namespace tilvex

#endif  // TILVEX_TILING_WORKER_THREAD_H_
