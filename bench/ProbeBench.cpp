// Terrain probing of a route of 100 km of legs into per-metre caches (as the animation loop's probing phase
// does it, probing where the terrain bends) against a floor of bare probes at every metre through the
// stand-in, and the per-frame dataref work: operands
// (a number literal, a dataref name) and dataref reads by name, with their heap allocations per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc/AllocationCounter.h"
#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "anim/TerrainProbe.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/ResultTable.h"

namespace {

constexpr double kOriginLat = 47.0;  // degrees
constexpr double kOriginLon = 8.0;
constexpr int kLegs = 20;
constexpr double kLegLength = 5000.0;  // metres: 20 legs of 5 km make the 100 km route
constexpr int kCachedDatarefs = 400;   // names in the dataref cache, as a large package would have

void ResetSimulator() {
    simhost::Reset();
    ClearDrefCacheForTests();
    simhost::SetLocalReference(kOriginLat, kOriginLon);
    simhost::SetTerrainFunction(
        [](double lat, double lon) { return 400.0 + 300.0 * std::sin(lat * 50.0) * std::cos(lon * 40.0); });
    InitCoordSystem(kOriginLat, kOriginLon);
}

// A route zigzagging north-east: legs alternate between north and east, so the probe follows both.
std::vector<AnimLeg> HundredKilometres() {
    std::vector<AnimLeg> vctLegs;
    double dblEast = 0.0;
    double dblNorth = 0.0;
    for (int i = 0; i < kLegs; ++i) {
        double dblLat0 = 0.0, dblLon0 = 0.0, dblLat1 = 0.0, dblLon1 = 0.0;
        GetWorldOffset(kOriginLat, kOriginLon, dblEast, dblNorth, &dblLat0, &dblLon0);
        (i % 2 == 0 ? dblNorth : dblEast) += kLegLength;
        GetWorldOffset(kOriginLat, kOriginLon, dblEast, dblNorth, &dblLat1, &dblLon1);
        ParamGeneral general;
        general.fltSpeed = 50.0f;
        AnimLeg leg;
        leg.InitLeg(dblLat0, dblLon0, dblLat1, dblLon1, &general, nullptr, nullptr, nullptr);
        vctLegs.push_back(leg);
    }
    return vctLegs;
}

void ProbeRoute(benchmark::State& state) {
    ResetSimulator();
    std::vector<AnimLeg> vctLegs = HundredKilometres();
    std::size_t ulProbes = 0;
    std::size_t ulSamples = 0;
    for (auto _ : state) {
        int intBefore = simhost::GetCounts().probeCalls;
        ulSamples = 0;
        double dblHint = -1.0;
        for (AnimLeg& leg : vctLegs) {
            leg.vctAltitudes.clear();
            leg.vctPitches.clear();
            dblHint = leg.GetAltitudes(dblHint);  // each leg starts where the previous one ended
            ulSamples += leg.vctAltitudes.size();
        }
        ulProbes = static_cast<std::size_t>(simhost::GetCounts().probeCalls - intBefore);
    }
    ReleaseTerrainProbe();
    state.counters["probes"] = static_cast<double>(ulProbes);
    state.counters["samples"] = static_cast<double>(ulSamples);
    state.counters["probes_per_s"] =
        benchmark::Counter(static_cast<double>(ulProbes), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: one bare probe per metre along the same legs through one probe handle, with the two
// coordinate conversions a probe needs.
void BareProbes(benchmark::State& state) {
    ResetSimulator();
    std::vector<AnimLeg> vctLegs = HundredKilometres();
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    std::size_t ulProbes = 0;
    for (auto _ : state) {
        ulProbes = 0;
        double dblSum = 0.0;
        for (const AnimLeg& leg : vctLegs) {
            std::size_t ulSamples = static_cast<std::size_t>(std::ceil(leg.dblLength)) + 2;
            for (std::size_t i = 0; i < ulSamples; ++i) {
                double t = static_cast<double>(i) / leg.dblLength;
                double dblX = 0.0, dblY = 0.0, dblZ = 0.0;
                XPLMWorldToLocal(leg.dblFromLat + t * leg.dblDeltaLat, leg.dblFromLon + t * leg.dblDeltaLon,
                                 1000.0, &dblX, &dblY, &dblZ);
                XPLMProbeInfo_t info{};
                info.structSize = sizeof(XPLMProbeInfo_t);
                XPLMProbeTerrainXYZ(probe, static_cast<float>(dblX), static_cast<float>(dblY),
                                    static_cast<float>(dblZ), &info);
                double dblLat = 0.0, dblLon = 0.0, dblAlt = 0.0;
                XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &dblLat, &dblLon, &dblAlt);
                dblSum += dblAlt;
            }
            ulProbes += ulSamples;
        }
        benchmark::DoNotOptimize(dblSum);
    }
    XPLMDestroyProbe(probe);
    state.counters["probes"] = static_cast<double>(ulProbes);
    state.counters["probes_per_s"] =
        benchmark::Counter(static_cast<double>(ulProbes), benchmark::Counter::kIsIterationInvariantRate);
}

// A dataref cache as large as a big package's, so that lookups search a real table.
std::vector<std::string> FillDatarefCache() {
    ResetSimulator();
    std::vector<std::string> vctNames;
    for (int i = 0; i < kCachedDatarefs; ++i) {
        vctNames.push_back("bench/scenery/light_" + std::to_string(i));
        simhost::AddSimDataref(vctNames.back(), xplmType_Float, i);
        GetDref(vctNames.back());
    }
    return vctNames;
}

template <typename Fn>
void MeasureCalls(benchmark::State& state, Fn fn) {
    std::uint64_t ulBefore = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn());
    }
    state.counters["allocs_per_call"] =
        static_cast<double>(AllocationCount() - ulBefore) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void OperandLiteral(benchmark::State& state) {
    const std::string strOperand = "12.5";
    MeasureCalls(state, [&strOperand] { return GetOperandValue(strOperand); });
}

void OperandDatarefName(benchmark::State& state) {
    std::vector<std::string> vctNames = FillDatarefCache();
    const std::string& strOperand = vctNames[kCachedDatarefs / 3];
    MeasureCalls(state, [&strOperand] { return GetOperandValue(strOperand); });
}

void DatarefValueByName(benchmark::State& state) {
    std::vector<std::string> vctNames = FillDatarefCache();
    const std::string& strName = vctNames[kCachedDatarefs / 3];
    MeasureCalls(state, [&strName] { return GetDatarefValue(strName); });
}

void DatarefHandleByName(benchmark::State& state) {
    std::vector<std::string> vctNames = FillDatarefCache();
    const std::string& strName = vctNames[kCachedDatarefs / 3];
    MeasureCalls(state, [&strName] { return GetDref(strName); });
}

// The floor of a dataref read: through a handle already found, no name involved.
void DatarefValueByHandle(benchmark::State& state) {
    std::vector<std::string> vctNames = FillDatarefCache();
    XPLMDataRef dr = GetDref(vctNames[kCachedDatarefs / 3]);
    MeasureCalls(state, [dr] { return ReadDatarefValue(dr); });
}

BENCHMARK(ProbeRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BareProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(OperandLiteral);
BENCHMARK(OperandDatarefName);
BENCHMARK(DatarefValueByName);
BENCHMARK(DatarefHandleByName);
BENCHMARK(DatarefValueByHandle);

void PrintTable(const ResultTable& table) {
    const BenchResult* pProbe = table.Find("ProbeRoute");
    const BenchResult* pBare = table.Find("BareProbes");
    if (pProbe != nullptr && pBare != nullptr) {
        std::printf("\nTerrain probing of 100 km of legs (CPU time)\n");
        std::printf("%-26s %14.0f samples/s, %.0f probes for %.0f samples\n", "route probing",
                    pProbe->Counter("samples") / pProbe->dblCpuNs * 1e9, pProbe->Counter("probes"),
                    pProbe->Counter("samples"));
        std::printf("%-26s %14.0f probes/s\n", "bare probes (floor)",
                    pBare->Counter("probes") / pBare->dblCpuNs * 1e9);
        std::printf("ratio route/floor: %.2f\n", pProbe->dblCpuNs / std::max(pBare->dblCpuNs, 1.0));
    }
    std::printf("\nDataref work per call (CPU time)\n");
    for (const char* name : {"OperandLiteral", "OperandDatarefName", "DatarefValueByName",
                             "DatarefHandleByName", "DatarefValueByHandle"}) {
        if (const BenchResult* pResult = table.Find(name)) {
            std::printf("%-26s %10.1f ns %10.2f allocations\n", name, pResult->dblCpuNs,
                        pResult->Counter("allocs_per_call"));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ResultTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    PrintTable(table);
    benchmark::Shutdown();
    return 0;
}
