/*
 * Collects finished benchmark runs into a map by name, then hands the same runs on to the console
 * reporter. Failed runs and aggregates other than the median are printed but not kept. Lookups are
 * meant for after the run, when the map no longer changes.
 */
#include "support/ResultTable.h"

double BenchResult::Counter(const std::string& strName) const {
    auto it = mapCounters.find(strName);
    return it == mapCounters.end() ? 0.0 : it->second;
}

void ResultTable::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !bMedian) {
            continue;
        }
        // Only the name and arguments form the key; suffixes such as the repetition count are left
        // out, so "Spawning/1000" is found either way.
        std::string strName = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            strName += "/" + run.run_name.args;
        }
        BenchResult& result = mapResults[strName];
        // A median, once there is one, wins over the single runs it was taken from.
        if (!bMedian && result.bMedian) {
            continue;
        }
        result.bMedian = bMedian;
        // The adjusted time is in the run's own unit: 12 ms / 1e3 * 1e9 gives 12,000,000 ns.
        result.dblCpuNs = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        result.mapCounters.clear();
        for (const auto& counter : run.counters) {
            result.mapCounters[counter.first] = counter.second.value;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

const BenchResult* ResultTable::Find(const std::string& strName) const {
    auto it = mapResults.find(strName);
    return it == mapResults.end() ? nullptr : &it->second;
}
