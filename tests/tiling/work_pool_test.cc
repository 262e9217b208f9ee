#include "tiling/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "picture/error.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

// The threads of this process, as the system counts them.
int ThreadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST(ParallelLoopTest, RunsEveryIndexOnceAndReportsInOrder) {
  for (const bool helpers : {true, false}) {
    std::mutex mutex;
    std::multiset<int> ran;
    std::set<int> slots;
    ParallelLoop loop(
        500,
        [&](int index, int slot) {
          std::lock_guard lock(mutex);
          ran.insert(index);
          slots.insert(slot);
        },
        nullptr, helpers);
    std::vector<int> done;
    loop.Finish([&](int index) { done.push_back(index); });
    ASSERT_EQ(done.size(), 500u);
    for (int i = 0; i < 500; ++i) {
      EXPECT_EQ(done[i], i);
      EXPECT_EQ(ran.count(i), 1u) << i;
    }
    EXPECT_GE(*slots.begin(), 0);
    EXPECT_LT(*slots.rbegin(), WorkPool::Shared().Slots());
    if (!helpers) {
      EXPECT_EQ(slots, std::set<int>{0});
    }
  }
}

// Indexes 40, 90 and 300 fail: the first in order is told, and only the
// indexes before it are reported done.
TEST(ParallelLoopTest, TellsTheFirstFailureInOrder) {
  int last_done = -1;
  const std::string error = testing::ErrorOf([&] {
    ParallelLoop loop(
        400,
        [](int index, int) {
          if (index == 40 || index == 90 || index == 300) {
            Fail(Fault::kListIndexOutOfBounds, {.code = index});
          }
        },
        nullptr);
    loop.Finish([&](int index) {
      EXPECT_EQ(index, last_done + 1);
      last_done = index;
    });
  });
  EXPECT_EQ(error, "List index out of bounds (40)");
  EXPECT_EQ(last_done, 39);
}

TEST(ParallelLoopTest, NoIndexStartsAfterAStopRequest) {
  StopRequest stop;
  std::atomic<int> after_stop = 0;
  std::atomic<bool> stopped = false;
  ParallelLoop loop(
      100000,
      [&](int index, int) {
        if (stopped) ++after_stop;
        if (index == 50) {
          stop.Request();
          stopped = true;
        }
      },
      &stop);
  int reported = 0;
  loop.Finish([&](int) { ++reported; });
  EXPECT_TRUE(stop.Requested());
  // At most one index per other thread was already under way.
  EXPECT_LT(after_stop.load(), WorkPool::Shared().Slots());
  EXPECT_LT(reported, 100);
}

// A loop inside a loop runs on its caller, and the pool keeps one thread
// per core whatever the number of loops.
TEST(ParallelLoopTest, LoopsInsideLoopsAndManyLoopsShareThePoolThreads) {
  std::atomic<int> inner_runs = 0;
  int threads_after_first = 0;
  for (int round = 0; round < 50; ++round) {
    ParallelLoop outer(
        8,
        [&](int, int) {
          ParallelLoop inner(
              4, [&](int, int) { ++inner_runs; }, nullptr);
          inner.Finish([](int) {});
        },
        nullptr);
    outer.Finish([](int) {});
    if (round == 0) threads_after_first = ThreadsOfThisProcess();
  }
  EXPECT_EQ(inner_runs.load(), 50 * 8 * 4);
  // The pool's threads came with the first loop; no loop adds any.
  EXPECT_EQ(ThreadsOfThisProcess(), threads_after_first);
}

}  // namespace
}  // namespace tilvex
