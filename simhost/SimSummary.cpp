#include "simhost/SimSummary.h"

#include <cstddef>

namespace {

int CountOccurrences(const std::string& strText, const std::string& strNeedle) {
    int count = 0;
    for (std::size_t pos = strText.find(strNeedle); pos != std::string::npos;
         pos = strText.find(strNeedle, pos + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

void PackageLineCount::Add(const std::string& strLogPiece) {
    // Each text follows its level tag directly, so a message that merely quotes one of them is not counted.
    intStarted += CountOccurrences(strLogPiece, " [INFO] Loading TVO files for package ") +
                  CountOccurrences(strLogPiece, " [INFO] Loading TVO files for sub package ");
    intFailed += CountOccurrences(strLogPiece, " [ERROR] Error loading TVO files for package ") +
                 CountOccurrences(strLogPiece, " [WARNING] Unknown error loading TVO files for package ") +
                 CountOccurrences(strLogPiece, " [WARNING] Minimum version not met for package ");
}

int CountLoadedPackages(const std::string& strLog) {
    PackageLineCount count;
    count.Add(strLog);
    return count.Loaded();
}

SimSummary MakeSummary(const std::string& strLog, const simhost::Counts& running,
                       const simhost::Counts& stopped) {
    return MakeSummary(CountLoadedPackages(strLog), running, stopped);
}

SimSummary MakeSummary(int intPackages, const simhost::Counts& running, const simhost::Counts& stopped) {
    SimSummary summary;
    summary.intPackages = intPackages;
    summary.intInstancesCreated = stopped.instancesCreated;
    summary.intInstancesDestroyed = stopped.instancesDestroyed;
    summary.intObjectsLoaded = stopped.objectsLoaded;
    summary.intObjectsUnloaded = stopped.objectsUnloaded;
    summary.intFlightLoopsLive = running.flightLoopsLive;
    summary.intHandlersLive = running.commandHandlersLive;
    summary.intDatarefsRegistered = stopped.accessorsRegistered;
    summary.intLeaks = stopped.LiveHandles();
    summary.intMisuses = stopped.Misuses();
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
        << "leaks: " << summary.intLeaks << '\n'
        << "misuses: " << summary.intMisuses << '\n';
    for (const simhost::HostedPluginInfo& plugin : summary.vctPlugins) {
        out << "plugin " << plugin.id << ": " << plugin.name << " (" << plugin.signature << "), leaks "
            << plugin.liveHandles << ", misuses " << plugin.Misuses() << " (handles " << plugin.apiMisuses
            << ", objects " << plugin.objectMisuses << ", escaped exceptions " << plugin.callbackExceptions
            << ")\n";
    }
}
