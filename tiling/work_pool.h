// The worker threads of the process: one per core beside the thread that
// asks for work, started on first use and kept, so that a cut starts no
// thread per row, tile or frame. Loops over an index range run on them.
#ifndef TILVEX_TILING_WORK_POOL_H_
#define TILVEX_TILING_WORK_POOL_H_

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tiling/stop_request.h"

namespace tilvex {

class WorkPool;

// One loop over [0, count): `work(index, slot)` runs for every index, on the
// pool's threads and the calling thread, in any order. `slot` tells which of
// at most WorkPool::Slots() participants runs it, so that each can keep
// its own buffers. Indexes are handed out in order; once one fails or the
// stop request is set, no further index starts.
class ParallelLoop {
 public:
  using Work = std::function<void(int index, int slot)>;

  // The pool's threads start at once; with `helpers` false (work too small
  // to be worth handing over) only the calling thread works, in Finish.
  ParallelLoop(int count, Work work, const StopRequest* stop, bool helpers = true);
  // Stops handing out indexes and waits for the pool's threads to leave.
  ~ParallelLoop();
  ParallelLoop(const ParallelLoop&) = delete;
  ParallelLoop& operator=(const ParallelLoop&) = delete;

  // The calling thread works too, and calls `done(index)` for every index
  // that finished, in index order, between its own units of work. Returns
  // when every index has finished or no further one will start; the first
  // failure in index order is thrown again here. Indexes after a stop are
  // neither run nor reported.
  void Finish(const std::function<void(int index)>& done);

 private:
  friend class WorkPool;
  // Runs the next index; false when none is left to start.
  bool RunOne(int slot);
  // Runs indexes until none is left; on the pool's threads.
  void HelpOut(int slot) {
    while (RunOne(slot)) {
    }
  }
  bool Stopping() const;

  const int count_;
  const Work work_;
  const StopRequest* stop_;
  std::atomic<int> next_ = 0;
  std::atomic<bool> failed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::exception_ptr> failures_;
  std::vector<char> finished_;
  int helpers_inside_ = 0;
  bool on_pool_ = false;
};

class WorkPool {
 public:
  // The one pool of the process.
  static WorkPool& Shared();
  ~WorkPool();

  // The participants a loop may have: the pool's threads and the caller.
  int Slots() const { return slots_; }

 private:
  friend class ParallelLoop;
  WorkPool();
  // Hands `loop` to every pool thread; false when another loop holds the
  // pool (a loop inside a loop), which then runs on its caller alone.
  bool Offer(ParallelLoop* loop);
  // Once `loop` has no index left: every pool thread has left it.
  void Withdraw(ParallelLoop* loop);
  void Serve(int slot);

  std::vector<std::jthread> threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable left_;
  ParallelLoop* loop_ = nullptr;
  unsigned generation_ = 0;
  int inside_ = 0;
  bool ending_ = false;
  int slots_ = 1;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_WORK_POOL_H_
