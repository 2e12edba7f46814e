// The one state object of the stand-in simulator, its handle encoding and Reset.
#include "simhost/SimState.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace simhost {
namespace detail {

namespace {
constexpr std::uint64_t kGenerationMask = 0xFFFFFF;

std::int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The world as the simulator starts with it, kept from the first call for every Reset.
World& FreshWorld() {
    static World world;
    return world;
}
}  // namespace

PluginCallTimer::PluginCallTimer() {
    State& s = St();
    if (s.intCallbackDepth++ == 0) {
        intStart = SteadyNanos();
    }
}

PluginCallTimer::~PluginCallTimer() {
    State& s = St();
    if (--s.intCallbackDepth == 0) {
        s.intPluginNanos += SteadyNanos() - intStart;
    }
}

State& St() {
    static State state;
    // A host that never calls Reset still finds the simulator's own datarefs and commands.
    static bool bInstalled = false;
    if (!bInstalled) {
        bInstalled = true;
        InstallSimDatarefs();
        InstallSimCommands();
        InstallSimMenus();
        FreshWorld() = state;
    }
    return state;
}

void SpendCost(double dblMicros) {
    if (dblMicros > 0.0) {
        St().intModelledNanos += static_cast<std::int64_t>(dblMicros * 1000.0);
    }
    SpendHostTime(dblMicros);
}

void SpendHostTime(double dblMicros) {
    if (!(dblMicros > 0.0)) {
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::micro>(dblMicros);
    while (std::chrono::steady_clock::now() < end) {
    }
}

void InstallListedDatarefs() {
    State& s = St();
    for (const ListedDataref& listed : s.vctListedDatarefs) {
        if (s.mapDatarefByName.count(listed.strName) != 0) {
            continue;  // the simulator's built-in datarefs keep their own types and values
        }
        DatarefEntry entry;
        entry.strName = listed.strName;
        entry.intTypes = listed.intType;
        entry.bWritable = listed.bWritable;
        s.mapDatarefByName.emplace(entry.strName, static_cast<std::uint32_t>(s.dqDatarefs.size()));
        s.dqDatarefs.push_back(std::move(entry));
    }
}

void* MakeHandle(HandleKind kind, std::uint32_t ulIndex) {
    const std::uint64_t value = (static_cast<std::uint64_t>(kind) << 56) |
                                ((St().ulGeneration & kGenerationMask) << 32) |
                                (static_cast<std::uint64_t>(ulIndex) + 1);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

bool DecodeHandle(const void* handle, HandleKind kind, std::size_t ulTableSize, std::uint32_t& ulIndex) {
    const std::uint64_t value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    if ((value >> 56) != static_cast<std::uint64_t>(kind)) {
        return false;
    }
    if (((value >> 32) & kGenerationMask) != (St().ulGeneration & kGenerationMask)) {
        return false;
    }
    const std::uint64_t slot = value & 0xFFFFFFFFu;
    if (slot == 0 || slot > ulTableSize) {
        return false;
    }
    ulIndex = static_cast<std::uint32_t>(slot - 1);
    return true;
}

void ReportCallbackException(const char* strWhere) {
    ++St().counts.callbackExceptions;
    AppendLog(std::string("simhost: an exception escaped a plugin callback (") + strWhere +
              "); the simulator would have crashed here\n");
}

}  // namespace detail

void Reset() {
    detail::State& s = detail::St();
    // The root folder, the log file and the generation are the host's, not the simulation's. Assigning the
    // fresh world reuses the tables' storage, so that a host resetting for every case (the tests, the
    // fuzzers) does not pay for building the tables anew each time.
    ++s.ulGeneration;
    static_cast<detail::World&>(s) = detail::FreshWorld();
    detail::InstallListedDatarefs();
}

void PublishListedDatarefs(const std::vector<ListedDataref>& vctList) {
    detail::St().vctListedDatarefs = vctList;
    detail::InstallListedDatarefs();
}

Faults& FaultSwitches() {
    return detail::St().faults;
}

Counts GetCounts() {
    return detail::St().counts;
}

void SetCallCosts(const CallCosts& costs) {
    detail::St().costs = costs;
}

std::int64_t ModelledCostNanos() {
    return detail::St().intModelledNanos;
}

std::int64_t PluginCallNanos() {
    return detail::St().intPluginNanos;
}

}  // namespace simhost
