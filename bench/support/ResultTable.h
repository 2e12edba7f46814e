// A Google Benchmark reporter that prints as usual and also keeps, per benchmark, the CPU time per
// iteration (the median when repetitions are asked for) and the counters, so that a program can print
// ratios against its floor loops once everything has run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct BenchResult {
    bool bMedian = false;
    double dblCpuNs = 0.0;  // CPU nanoseconds per iteration
    std::map<std::string, double> mapCounters;
    double Counter(const std::string& strName) const;  // 0 when absent
};

class ResultTable : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The result of a benchmark by its full name ("Frame/100/per_route:50/spacing:on", "Spawning/1000"), or
    // null when it did not run.
    const BenchResult* Find(const std::string& strName) const;

  private:
    std::map<std::string, BenchResult> mapResults;
};
