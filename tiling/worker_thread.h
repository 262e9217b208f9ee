// Starting the run's helper threads. A thread the system cannot start fails
// the run with an Error, as any other failure of the run does, instead of
// ending the process.
#ifndef TILVEX_TILING_WORKER_THREAD_H_
#define TILVEX_TILING_WORKER_THREAD_H_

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

// Keeps SIGINT, SIGTERM and SIGHUP away from the calling thread, so that they reach
// the thread that asks a job to stop, never one of its helpers.
void BlockStopSignals();

// A thread that runs `work` and is joined when it goes out of scope.
template <class Work>
std::jthread StartWorker(Work&& work) {
  return Started([&] {
    return std::jthread([work = std::forward<Work>(work)]() mutable {
      BlockStopSignals();
      work();
    });
  });
}

}  // namespace tilvex

#endif  // TILVEX_TILING_WORKER_THREAD_H_
