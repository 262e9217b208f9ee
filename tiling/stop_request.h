// A request to stop a job: set from any thread or from a signal handler (a
// lock-free store), read between units of work (tiles, rows, frames). The
// job owns it and hands it to what it runs.
#ifndef TILVEX_TILING_STOP_REQUEST_H_
#define TILVEX_TILING_STOP_REQUEST_H_

#include <atomic>

namespace tilvex {

class StopRequest {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_ = false;
  static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace tilvex

#endif  // TILVEX_TILING_STOP_REQUEST_H_
