// The counts that tarvelo-sim --summary prints, one "name: value" per line.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

struct SimSummary {
    int intPackages = 0;  // distinct packages that loaded at least once
    int intLoads = 0;     // loads that succeeded, each reload counted again
    int intInstancesCreated = 0;
    int intInstancesDestroyed = 0;
    int intObjectsLoaded = 0;
    int intObjectsUnloaded = 0;
    int intFlightLoopsLive = 0;  // at the end of the simulated time, before disable
    int intHandlersLive = 0;     // the same moment
    int intDatarefsRegistered = 0;
    int intLeaks = 0;    // live handles of any kind after stop
    int intMisuses = 0;  // calls that broke a rule of the simulator's, from start to stop
    // With other plugins beside ours, each plugin's own share of the leaks and misuses, in id order; a run
    // of ours alone lists none, so that its summary reads as it always has.
    std::vector<simhost::HostedPluginInfo> vctPlugins;
};

// The plugin publishes no count of its packages, so it is read from what the plugin says in the log: every
// package it starts loading ("Loading TVO files for package ...", "... for sub package ..."), less those
// it reports as failed ("Error loading ...", "Unknown error loading ...") or refused ("Minimum version not
// met ..."). A package that fails is reported exactly once at that level, however its debug retry ends, and
// before the next package starts loading. A reload loads a package again: it is one more load, not one more
// package.
int CountLoadedPackages(const std::string& strLog);

// The same counts over a log read in pieces (each piece whole lines), for runs that do not keep the log.
class PackageLineCount {
  public:
    void Add(const std::string& strLogPiece);
    int Loads() const { return intStarted > intFailed ? intStarted - intFailed : 0; }
    int Packages() const;

  private:
    void AddLine(const std::string& strLine);

    int intStarted = 0;
    int intFailed = 0;
    std::set<std::string> setLoaded;  // the folders that loaded, as the log names them
    std::string strLoading;           // the folder whose load has neither failed nor been followed yet
    bool bLoading = false;
};

// Fills the handle counts: running = counts at the end of the frames, stopped = counts after stop.
SimSummary MakeSummary(const std::string& strLog, const simhost::Counts& running,
                       const simhost::Counts& stopped);
SimSummary MakeSummary(const PackageLineCount& packages, const simhost::Counts& running,
                       const simhost::Counts& stopped);

void WriteSummary(std::ostream& out, const SimSummary& summary);
