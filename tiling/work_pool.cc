#include "tiling/work_pool.h"

#include <pthread.h>

#include <algorithm>

#include "tiling/worker_thread.h"

namespace tilvex {

ParallelLoop::ParallelLoop(int count, Work work, const StopRequest* stop, bool helpers)
    : count_(std::max(0, count)),
      work_(std::move(work)),
      stop_(stop),
      failures_(static_cast<std::size_t>(count_)),
      finished_(static_cast<std::size_t>(count_), 0) {
  if (helpers && count_ > 1) on_pool_ = WorkPool::Shared().Offer(this);
}

ParallelLoop::~ParallelLoop() {
  if (!on_pool_) return;
  failed_ = true;
  WorkPool::Shared().Withdraw(this);
}

bool ParallelLoop::Stopping() const {
  return failed_.load(std::memory_order_relaxed) || (stop_ != nullptr && stop_->Requested());
}

bool ParallelLoop::RunOne(int slot) {
  if (Stopping()) return false;
  const int index = next_.fetch_add(1);
  if (index >= count_) return false;
  std::exception_ptr failure;
  try {
    work_(index, slot);
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failures_[index] = failure;
  finished_[index] = 1;
  if (failure) failed_ = true;
  return true;
}

void ParallelLoop::Finish(const std::function<void(int index)>& done) {
  int reported = 0;
  // Reports what has finished, in order, up to the first gap or failure.
  auto report = [&] {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (reported >= count_ || !finished_[reported] || failures_[reported]) return;
      }
      done(reported++);
    }
  };
  // The caller takes one index at a time, so that it reports between them.
  do {
    report();
  } while (RunOne(0));
  if (on_pool_) {
    WorkPool::Shared().Withdraw(this);
    on_pool_ = false;
  }
  report();
  // Indexes are handed out in order, so every index before the first
  // failure has run: the first failure in index order is the one to tell.
  for (int i = reported; i < count_; ++i) {
    if (failures_[i]) std::rethrow_exception(failures_[i]);
  }
}

WorkPool& WorkPool::Shared() {
  static WorkPool pool;
  return pool;
}

WorkPool::WorkPool() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  threads_.reserve(cores - 1);
  slots_ = static_cast<int>(cores);
  // A child made by fork has none of the pool's threads: its loops run on
  // their callers, and nothing waits for the threads at its exit. The pool
  // is locked across the fork, so that the child finds it in a state some
  // thread left it in, and owns its lock.
  pthread_atfork([] { Shared().mutex_.lock(); }, [] { Shared().mutex_.unlock(); },
                 [] {
                   WorkPool& pool = Shared();
                   new std::vector<std::jthread>(std::move(pool.threads_));  // never joined
                   pool.slots_ = 1;
                   pool.loop_ = nullptr;
                   pool.inside_ = 0;
                   pool.mutex_.unlock();
                 });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins them
}

namespace {
// Set on the pool's own threads: a loop one of them starts runs on it
// alone, since the pool may be waiting for that very thread to leave.
thread_local bool on_pool_thread = false;
}  // namespace

bool WorkPool::Offer(ParallelLoop* loop) {
  if (on_pool_thread) return false;
  std::unique_lock lock(mutex_);
  if (loop_ != nullptr || slots_ <= 1) return false;
  // Started on first use, so that a program that never cuts starts none;
  // one that cannot start fails the loop's run with the system's reason.
  while (static_cast<int>(threads_.size()) + 1 < slots_) {
    const int slot = static_cast<int>(threads_.size()) + 1;
    threads_.push_back(StartWorker([this, slot] { Serve(slot); }));
  }
  loop_ = loop;
  ++generation_;
  lock.unlock();
  wake_.notify_all();
  return true;
}

void WorkPool::Withdraw(ParallelLoop* loop) {
  std::unique_lock lock(mutex_);
  if (loop_ != loop) return;
  loop_ = nullptr;
  left_.wait(lock, [this] { return inside_ == 0; });
}

void WorkPool::Serve(int slot) {
  on_pool_thread = true;
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return ending_ || (loop_ != nullptr && generation_ != seen); });
    if (ending_) return;
    seen = generation_;
    ParallelLoop* loop = loop_;
    ++inside_;
    lock.unlock();
    loop->HelpOut(slot);
    lock.lock();
    if (--inside_ == 0) left_.notify_all();
  }
}

}  // namespace tilvex
