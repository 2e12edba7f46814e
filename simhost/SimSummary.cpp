#include "simhost/SimSummary.h"

#include <cstddef>

namespace {

const char* const kStartTexts[] = {" [INFO] Loading TVO files for package ",
                                   " [INFO] Loading TVO files for sub package "};
const char* const kFailureTexts[] = {" [ERROR] Error loading TVO files for package ",
                                     " [WARNING] Unknown error loading TVO files for package ",
                                     " [WARNING] Minimum version not met for package "};

}  // namespace

void PackageLineCount::Add(const std::string& strLogPiece) {
    std::size_t begin = 0;
    while (begin < strLogPiece.size()) {
        std::size_t end = strLogPiece.find('\n', begin);
        end = end == std::string::npos ? strLogPiece.size() : end;
        AddLine(strLogPiece.substr(begin, end - begin));
        begin = end + 1;
    }
}

// Each text follows its level tag directly, so a message that merely quotes one of them is not counted.
void PackageLineCount::AddLine(const std::string& strLine) {
    for (const char* text : kStartTexts) {
        const std::size_t pos = strLine.find(text);
        if (pos != std::string::npos) {
            if (bLoading) {
                setLoaded.insert(strLoading);
            }
            std::string folder = strLine.substr(pos + std::string(text).size());
            if (!folder.empty() && folder.back() == '\r') {
                folder.pop_back();
            }
            strLoading = folder;
            bLoading = true;
            ++intStarted;
            return;
        }
    }
    for (const char* text : kFailureTexts) {
        if (strLine.find(text) != std::string::npos) {
            bLoading = false;
            ++intFailed;
            return;
        }
    }
}

int PackageLineCount::Packages() const {
    const bool bNew = bLoading && setLoaded.count(strLoading) == 0;
    return static_cast<int>(setLoaded.size()) + (bNew ? 1 : 0);
}

int CountLoadedPackages(const std::string& strLog) {
    PackageLineCount count;
    count.Add(strLog);
    return count.Packages();
}

SimSummary MakeSummary(const std::string& strLog, const simhost::Counts& running,
                       const simhost::Counts& stopped) {
    PackageLineCount count;
    count.Add(strLog);
    return MakeSummary(count, running, stopped);
}

SimSummary MakeSummary(const PackageLineCount& packages, const simhost::Counts& running,
                       const simhost::Counts& stopped) {
    SimSummary summary;
    summary.intPackages = packages.Packages();
    summary.intLoads = packages.Loads();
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
        << "loads: " << summary.intLoads << '\n'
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
