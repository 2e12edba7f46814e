// The one state object of the stand-in simulator, its handle encoding and Reset.
#include "simhost/SimState.h"

#include <cstdint>
#include <utility>

namespace simhost {
namespace detail {

namespace {
constexpr std::uint64_t kGenerationMask = 0xFFFFFF;
}  // namespace

State& St() {
    static State state;
    // A host that never calls Reset still finds the simulator's own datarefs and commands.
    static bool bInstalled = false;
    if (!bInstalled) {
        bInstalled = true;
        InstallSimDatarefs();
        InstallSimCommands();
        InstallSimMenus();
    }
    return state;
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
    using detail::State;
    State& s = detail::St();
    // The root folder and the log file are the host's configuration, not simulation state.
    std::string root = std::move(s.strRoot);
    std::string logFile = std::move(s.strLogFile);
    std::ofstream log = std::move(s.ofsLog);
    const std::uint32_t generation = s.ulGeneration + 1;

    s = State{};
    s.ulGeneration = generation;
    s.strRoot = std::move(root);
    s.strLogFile = std::move(logFile);
    s.ofsLog = std::move(log);

    detail::InstallSimDatarefs();
    detail::InstallSimCommands();
    detail::InstallSimMenus();
}

Faults& FaultSwitches() {
    return detail::St().faults;
}

Counts GetCounts() {
    return detail::St().counts;
}

}  // namespace simhost
