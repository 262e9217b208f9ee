// Runs the registered benchmarks and prints, after the usual table, how many
// times faster each of our benchmarks ran than its peer in the same run.
#ifndef TILVEX_BENCH_RATIO_REPORTER_H_
#define TILVEX_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tilvex::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "ours vs peer: peer time / our time" for each pair; a ratio of 1
  // or more means ours is at least as fast.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
    for (const auto& [ours, peer] : pairs) {
      auto o = seconds_.find(ours);
      auto p = seconds_.find(peer);
      if (o == seconds_.end() || p == seconds_.end() || o->second <= 0) continue;
      std::printf("%s vs %s: %.2f x as fast\n", ours.c_str(), peer.c_str(), p->second / o->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tilvex::bench

#endif  // TILVEX_BENCH_RATIO_REPORTER_H_
