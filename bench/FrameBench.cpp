// Frame cost of the animation loop against the number of live objects, with spacing off and on (routes of
// 50 and of 500 objects), trains included, next to a floor loop that does only the irreducible work per
// object. Prints, after Google Benchmark's own lines, a table of nanoseconds per object per frame (CPU
// time, medians when repetitions are asked for), the engine/floor ratio and the heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "support/AllocationCounter.h"
#include "support/TrafficScene.h"

namespace {

struct FrameCase {
    int intObjects;
    int intPerRoute;
    bool bSpacing;
    std::string Name() const {
        return std::to_string(intObjects) + "/per_route:" + std::to_string(intPerRoute) +
               (bSpacing ? "/spacing:on" : "/spacing:off");
    }
};

// Building a scene of 10,000 objects takes a while; the engine and floor benchmarks of one case share it,
// and Google Benchmark calls each function several times while it settles on an iteration count.
std::unique_ptr<TrafficScene> ptrScene;
std::string strSceneKey;

TrafficScene& SceneFor(const TrafficSpec& spec, const std::string& strKey) {
    if (ptrScene == nullptr || strSceneKey != strKey) {
        ptrScene.reset();
        ptrScene = std::make_unique<TrafficScene>(spec);
        strSceneKey = strKey;
    }
    return *ptrScene;
}

TrafficSpec SpecOf(const FrameCase& frameCase) {
    TrafficSpec spec;
    spec.intObjects = frameCase.intObjects;
    spec.intPerRoute = frameCase.intPerRoute;
    spec.bSpacing = frameCase.bSpacing;
    spec.bTrains = true;
    return spec;
}

void SetObjectCounters(benchmark::State& state, int intObjects, std::uint64_t ulAllocations) {
    state.counters["objects"] = intObjects;
    // Seconds per object per frame: printed as e.g. "150n", nanoseconds.
    state.counters["per_object"] = benchmark::Counter(
        intObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(ulAllocations) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void EngineFrame(benchmark::State& state, FrameCase frameCase) {
    TrafficScene& scene = SceneFor(SpecOf(frameCase), frameCase.Name());
    int intObjects = scene.ObjectCount();
    std::uint64_t ulBefore = AllocationCount();
    for (auto _ : state) {
        scene.RunFrame();
    }
    SetObjectCounters(state, intObjects, AllocationCount() - ulBefore);
}

void FloorFrame(benchmark::State& state, FrameCase frameCase) {
    TrafficScene& scene = SceneFor(SpecOf(frameCase), frameCase.Name());
    int intObjects = scene.ObjectCount();
    std::uint64_t ulBefore = AllocationCount();
    for (auto _ : state) {
        scene.RunFloorFrame();
    }
    SetObjectCounters(state, intObjects, AllocationCount() - ulBefore);
}

// Highways that end and spawn again, as in a real package: the allocations a spawn costs.
void SpawningFrame(benchmark::State& state) {
    TrafficSpec spec;
    spec.intObjects = static_cast<int>(state.range(0));
    spec.intPerRoute = 50;
    spec.bSpacing = true;
    spec.bSpawning = true;
    TrafficScene& scene = SceneFor(spec, "spawning/" + std::to_string(spec.intObjects));
    int intObjects = scene.ObjectCount();
    std::uint64_t ulBefore = AllocationCount();
    int intCreatedBefore = simhost::GetCounts().instancesCreated;
    for (auto _ : state) {
        scene.RunFrame();
    }
    double dblFrames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    SetObjectCounters(state, intObjects, AllocationCount() - ulBefore);
    state.counters["spawns_per_frame"] =
        (simhost::GetCounts().instancesCreated - intCreatedBefore) / dblFrames;
}

// Collects the runs for the table printed at the end.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !bMedian) {
                continue;
            }
            std::string strName = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                strName += "/" + run.run_name.args;
            }
            Result& result = mapResults[strName];
            // A median, once there is one, wins over single runs.
            if (bMedian || !result.bMedian) {
                result.bMedian = bMedian;
                double dblNs =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
                double dblObjects =
                    run.counters.count("objects") != 0 ? run.counters.at("objects").value : 1.0;
                result.dblNsPerObject = dblNs / dblObjects;
                result.dblAllocs = run.counters.count("allocs_per_frame") != 0
                                       ? run.counters.at("allocs_per_frame").value
                                       : 0.0;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    struct Result {
        bool bMedian = false;
        double dblNsPerObject = 0.0;
        double dblAllocs = 0.0;
    };
    std::map<std::string, Result> mapResults;
};

void PrintTable(const TableReporter& reporter, const std::vector<FrameCase>& vctCases) {
    std::printf("\nFrame cost per object (CPU time, ns per object per frame)\n");
    std::printf("%8s %10s %8s %12s %12s %8s %14s\n", "objects", "per_route", "spacing", "engine_ns",
                "floor_ns", "ratio", "allocs/frame");
    for (const FrameCase& frameCase : vctCases) {
        auto itEngine = reporter.mapResults.find("Frame/" + frameCase.Name());
        auto itFloor = reporter.mapResults.find("Floor/" + frameCase.Name());
        if (itEngine == reporter.mapResults.end() || itFloor == reporter.mapResults.end()) {
            continue;
        }
        double dblEngine = itEngine->second.dblNsPerObject;
        double dblFloor = itFloor->second.dblNsPerObject;
        std::printf("%8d %10d %8s %12.1f %12.1f %8.2f %14.2f\n", frameCase.intObjects, frameCase.intPerRoute,
                    frameCase.bSpacing ? "on" : "off", dblEngine, dblFloor,
                    dblFloor > 0.0 ? dblEngine / dblFloor : 0.0, itEngine->second.dblAllocs);
    }
    for (const auto& entry : reporter.mapResults) {
        if (entry.first.rfind("Spawning/", 0) == 0) {
            std::printf(
                "%s (highways ending and spawning): %.1f ns per object per frame, %.2f allocations per "
                "frame\n",
                entry.first.c_str(), entry.second.dblNsPerObject, entry.second.dblAllocs);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<FrameCase> vctCases;
    for (int intObjects : {100, 1000, 10000}) {
        vctCases.push_back({intObjects, 50, false});
        vctCases.push_back({intObjects, 50, true});
        vctCases.push_back({intObjects, 500, true});
    }
    for (const FrameCase& frameCase : vctCases) {
        benchmark::RegisterBenchmark(("Frame/" + frameCase.Name()).c_str(), EngineFrame, frameCase);
        benchmark::RegisterBenchmark(("Floor/" + frameCase.Name()).c_str(), FloorFrame, frameCase);
    }
    benchmark::RegisterBenchmark("Spawning", SpawningFrame)->Arg(1000);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ptrScene.reset();
    PrintTable(reporter, vctCases);
    benchmark::Shutdown();
    return 0;
}
