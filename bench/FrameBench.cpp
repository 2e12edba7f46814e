// Frame cost of the animation loop against the number of live objects, with spacing off and on (routes of
// 50 and of 500 objects), trains included, next to a floor loop that does only the irreducible work per
// object. Prints, after Google Benchmark's own lines, a table of nanoseconds per object per frame (CPU
// time, medians when repetitions are asked for), the engine/floor ratio and the heap allocations per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc/AllocationCounter.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/ResultTable.h"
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

TrafficScene& SceneFor(const TrafficSetup& setup, const std::string& strKey) {
    if (ptrScene == nullptr || strSceneKey != strKey) {
        ptrScene.reset();
        ptrScene = std::make_unique<TrafficScene>(setup);
        strSceneKey = strKey;
    }
    return *ptrScene;
}

TrafficSetup SpecOf(const FrameCase& frameCase) {
    TrafficSetup setup;
    setup.intObjects = frameCase.intObjects;
    setup.intPerRoute = frameCase.intPerRoute;
    setup.bSpacing = frameCase.bSpacing;
    setup.bTrains = true;
    return setup;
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
    TrafficSetup setup;
    setup.intObjects = static_cast<int>(state.range(0));
    setup.intPerRoute = 50;
    setup.bSpacing = true;
    setup.bSpawning = true;
    TrafficScene& scene = SceneFor(setup, "spawning/" + std::to_string(setup.intObjects));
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

// The whole plugin on the demo packages (harbour with datarefs and lighting, railway, valley), the aircraft
// in the harbour: activation loop, animation loops and dataref loop together. Heap allocations per frame.
class DemoPlugin {
  public:
    DemoPlugin() : driver({XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}) {
        simhost::Reset();
        ClearDrefCacheForTests();
        simhost::SetRootPath(TVO_BENCH_EXAMPLES_DIR);
        simhost::SetAircraftPosition(47.465, 8.555);
        driver.Start();
        driver.Enable();
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        simhost::RunFrames(1200, 1.0f / 60.0f);  // probing, priming and 20 s of traffic
    }
    ~DemoPlugin() {
        driver.Disable();
        driver.Stop();
    }
    DemoPlugin(const DemoPlugin&) = delete;
    DemoPlugin& operator=(const DemoPlugin&) = delete;

  private:
    simhost::PluginDriver driver;
};

void DemoFrame(benchmark::State& state) {
    ptrScene.reset();
    static DemoPlugin demo;
    int intInstances = simhost::GetCounts().instancesLive;
    std::uint64_t ulBefore = AllocationCount();
    for (auto _ : state) {
        simhost::RunFrame(1.0f / 60.0f);
    }
    SetObjectCounters(state, std::max(intInstances, 1), AllocationCount() - ulBefore);
    state.counters["instances"] = intInstances;
}

void PrintTable(const ResultTable& table, const std::vector<FrameCase>& vctCases) {
    std::printf("\nFrame cost per object (CPU time, ns per object per frame)\n");
    std::printf("%8s %10s %8s %12s %12s %8s %14s\n", "objects", "per_route", "spacing", "engine_ns",
                "floor_ns", "ratio", "allocs/frame");
    for (const FrameCase& frameCase : vctCases) {
        const BenchResult* pEngine = table.Find("Frame/" + frameCase.Name());
        const BenchResult* pFloor = table.Find("Floor/" + frameCase.Name());
        if (pEngine == nullptr || pFloor == nullptr) {
            continue;
        }
        double dblEngine = pEngine->dblCpuNs / std::max(pEngine->Counter("objects"), 1.0);
        double dblFloor = pFloor->dblCpuNs / std::max(pFloor->Counter("objects"), 1.0);
        std::printf("%8d %10d %8s %12.1f %12.1f %8.2f %14.2f\n", frameCase.intObjects, frameCase.intPerRoute,
                    frameCase.bSpacing ? "on" : "off", dblEngine, dblFloor,
                    dblFloor > 0.0 ? dblEngine / dblFloor : 0.0, pEngine->Counter("allocs_per_frame"));
    }
    if (const BenchResult* pDemo = table.Find("DemoPlugin")) {
        std::printf(
            "Whole plugin on the demo packages, %.0f live instances: %.1f us per frame, %.2f allocations "
            "per frame\n",
            pDemo->Counter("instances"), pDemo->dblCpuNs / 1000.0, pDemo->Counter("allocs_per_frame"));
    }
    if (const BenchResult* pSpawning = table.Find("Spawning/1000")) {
        std::printf(
            "Highways ending and spawning, %.0f objects: %.1f ns per object per frame, %.2f spawns and "
            "%.2f allocations per frame\n",
            pSpawning->Counter("objects"), pSpawning->dblCpuNs / std::max(pSpawning->Counter("objects"), 1.0),
            pSpawning->Counter("spawns_per_frame"), pSpawning->Counter("allocs_per_frame"));
    }
}

// Instruction counting under callgrind, where wall time is too noisy: a fixed number of frames of one case,
// all inside this one function, which the counting run collects alone
// (valgrind --tool=callgrind --toggle-collect='*MeasuredFrames*'; see scripts/bench-callgrind.sh).
__attribute__((noinline)) void MeasuredFrames(TrafficScene& scene, int intFrames, bool bFloor) {
    for (int i = 0; i < intFrames; ++i) {
        if (bFloor) {
            scene.RunFloorFrame();
        } else {
            scene.RunFrame();
        }
    }
}

// --fixed-frames=N --case=OBJECTS/PER_ROUTE/on|off [--floor] [--avoid=far|near|far63] [--giveway=on|off]:
// builds the case (with traffic stopping for an aircraft far from every route or on the first one, or far
// with 63 other aircraft far from every route too; giving way between routes as that says, or as told),
// runs 20 frames to settle, then
// N measured frames, and prints the number of live objects. Returns false when the arguments are not there.
bool RunFixedFrames(int argc, char** argv, int* intStatus) {
    int intFrames = 0;
    TrafficSetup setup;
    bool bCase = false;
    bool bFloor = false;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        char chrSpacing[8] = {0};
        if (strArg.rfind("--fixed-frames=", 0) == 0) {
            intFrames = std::atoi(strArg.c_str() + 15);
        } else if (std::sscanf(strArg.c_str(), "--case=%d/%d/%7s", &setup.intObjects, &setup.intPerRoute,
                               chrSpacing) == 3) {
            setup.bSpacing = std::string(chrSpacing) == "on";
            bCase = true;
        } else if (strArg == "--floor") {
            bFloor = true;
        } else if (strArg == "--avoid=far" || strArg == "--avoid=near") {
            setup.intAvoid = strArg == "--avoid=far" ? 1 : 2;
        } else if (strArg == "--avoid=far63") {
            setup.intAvoid = 3;
        } else if (strArg == "--giveway=on" || strArg == "--giveway=off") {
            setup.intGiveWay = strArg == "--giveway=on" ? 1 : 0;
        }
    }
    if (intFrames <= 0) {
        return false;
    }
    if (!bCase) {
        std::fprintf(stderr, "--fixed-frames needs --case=OBJECTS/PER_ROUTE/on|off\n");
        *intStatus = 2;
        return true;
    }
    TrafficScene scene(setup);
    for (int i = 0; i < 20; ++i) {
        scene.RunFrame();
    }
    MeasuredFrames(scene, intFrames, bFloor);
    std::printf("objects %d frames %d crossings %zu\n", scene.ObjectCount(), intFrames,
                scene.Package().giveWay.CrossingCount());
    *intStatus = 0;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int intStatus = 0;
    if (RunFixedFrames(argc, argv, &intStatus)) {
        return intStatus;
    }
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
    benchmark::RegisterBenchmark("DemoPlugin", DemoFrame);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ResultTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    ptrScene.reset();
    PrintTable(table, vctCases);
    benchmark::Shutdown();
    return 0;
}
