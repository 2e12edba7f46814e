// Declaring datarefs: a Datarefs.tvo of N DREF lines (and a VALUE that uses every one of them) read into a
// fresh package, the package activated and its first frame run, against a floor that only registers the
// same N names with the simulator. Declaration and lookup must grow as N log N: the time per name should
// stay about flat from 2,000 to 10,000 names.
#include <benchmark/benchmark.h>

#include <string>

#include "core/XPLMInterface.h"
#include "datarefs/DatarefPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"

namespace {

std::string Name(int i) {
    return "tvo/bench/declared_" + std::to_string(i);
}

std::string DatarefsText(int intCount) {
    std::string strText;
    for (int i = 0; i < intCount; ++i) {
        strText += "DREF," + Name(i) + "\n";
    }
    for (int i = 0; i < intCount; ++i) {
        strText += "VALUE," + Name(i) + "," + Name((i + 1) % intCount) + ",+,1\n";
    }
    return strText;
}

void Clean() {
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
    simhost::Reset();
}

void DeclareAndRunFirstFrame(benchmark::State& state) {
    const int intCount = static_cast<int>(state.range(0));
    const std::string strText = DatarefsText(intCount);
    for (auto _ : state) {
        state.PauseTiming();
        Clean();
        state.ResumeTiming();
        DatarefPackage package;
        package.LoadFromText(strText, "Datarefs.tvo", false);
        package.Activate();
        simhost::RunFrame(1.0f / 60.0f);
        package.Deactivate();
    }
    Clean();
    state.counters["names"] = intCount;
    state.counters["per_name"] = benchmark::Counter(
        intCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

double dblStorage = 0.0;
double ReadStorage(void*) {
    return dblStorage;
}

// The floor: the simulator's own cost of N registrations and N lookups, with nothing of ours around it.
void RegisterOnly(benchmark::State& state) {
    const int intCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Clean();
        std::vector<XPLMDataRef> vctRefs;
        vctRefs.reserve(static_cast<std::size_t>(intCount));
        state.ResumeTiming();
        for (int i = 0; i < intCount; ++i) {
            vctRefs.push_back(XPLMRegisterDataAccessor(
                Name(i).c_str(), xplmType_Double, 1, nullptr, nullptr, nullptr, nullptr, ReadStorage, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
            benchmark::DoNotOptimize(XPLMFindDataRef(Name(i).c_str()));
        }
        state.PauseTiming();
        for (XPLMDataRef dr : vctRefs) {
            XPLMUnregisterDataAccessor(dr);
        }
        state.ResumeTiming();
    }
    Clean();
    state.counters["names"] = intCount;
}

BENCHMARK(DeclareAndRunFirstFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RegisterOnly)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
