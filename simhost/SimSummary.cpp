#include "simhost/SimSummary.h"

#include <cstddef>

namespace {

int CountOccurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

int CountLoadedPackages(const std::string& strLog) {
    // Each text follows its level tag directly, so a message that merely quotes one of them is not counted.
    int started = CountOccurrences(strLog, " [INFO] Loading TVO files for package ") +
                  CountOccurrences(strLog, " [INFO] Loading TVO files for sub package ");
    int failed = CountOccurrences(strLog, " [ERROR] Error loading TVO files for package ") +
                 CountOccurrences(strLog, " [WARNING] Unknown error loading TVO files for package ") +
                 CountOccurrences(strLog, " [WARNING] Minimum version not met for package ");
    return started > failed ? started - failed : 0;
}

SimSummary MakeSummary(const std::string& strLog, const simhost::Counts& running,
                       const simhost::Counts& stopped) {
    SimSummary summary;
    summary.intPackages = CountLoadedPackages(strLog);
    summary.intInstancesCreated = stopped.instancesCreated;
    summary.intInstancesDestroyed = stopped.instancesDestroyed;
    summary.intObjectsLoaded = stopped.objectsLoaded;
    summary.intObjectsUnloaded = stopped.objectsUnloaded;
    summary.intFlightLoopsLive = running.flightLoopsLive;
    summary.intHandlersLive = running.commandHandlersLive;
    summary.intDatarefsRegistered = stopped.accessorsRegistered;
    summary.intLeaks = stopped.LiveHandles();
    return summary;
}

void WriteSummary(std::ostream& out, const SimSummary& summary) {
    out << "packages: " << summary.intPackages << '\n'
        << "instances_created: " << summary.intInstancesCreated << '\n'
        << "instances_destroyed: " << summary.intInstancesDestroyed << '\n'
        << "objects_loaded: " << summary.intObjectsLoaded << '\n'
        << "objects_unloaded: " << summary.intObjectsUnloaded << '\n'
        << "flight_loops_live: " << summary.intFlightLoopsLive << '\n'
        << "handlers_live: " << summary.intHandlersLive << '\n'
        << "datarefs_registered: " << summary.intDatarefsRegistered << '\n'
        << "leaks: " << summary.intLeaks << '\n';
}
