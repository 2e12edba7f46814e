// One tarvelo-sim run: prepares the stand-in simulator from the command line, drives the plugin through
// start, enable, message 104, the frames, disable and stop, and writes trace, log and summary.
//
// The plugin comes as its five entry points, so the same run works for the plugin loaded from lin.xpl and
// for the plugin linked into a test.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "simhost/SimArgs.h"
#include "simhost/SimEditGuard.h"
#include "simhost/SimFrameStats.h"
#include "simhost/SimHost.h"
#include "simhost/SimPeerCompare.h"
#include "simhost/SimPeers.h"
#include "simhost/SimRecording.h"
#include "simhost/SimSummary.h"
#include "simhost/SimTrace.h"
#include "simhost/SimTrack.h"
#include "simhost/SimTraffic.h"

class SimRunner {
  public:
    // writer writes the page that --html asks for; without one, --html is refused.
    SimRunner(SimArgs args, simhost::PluginEntryPoints entry, PreviewWriter fnWriter = {});

    // Exit status: 0 after a clean stop, 1 when the plugin refused to start or enable or an --edit failed,
    // 2 for unusable arguments (root, track, trace, page file or --edit target), 3 for an unexpected
    // error, 128 + the signal for a run that SIGINT or SIGTERM stopped. Reasons go to err as one line.
    int Run(std::ostream& out, std::ostream& err);
    // The plugins run beside this one (started, enabled and messaged after it, disabled and stopped before
    // it); a peer that refuses to start or enable is left out with a warning.
    void SetPeers(std::vector<SimHostedEntry> vctEntries) { vctPeerEntries = std::move(vctEntries); }
    const SimSummary& Summary() const { return summary; }

  private:
    void ResolveEditTargets(const std::string& strRoot);
    void CheckEdits() const;
    void PrepareSimulator(std::ostream& err);
    int StopStatus(int intStatus, bool bGivenBack, std::ostream& err) const;
    void PlaceAircraft(double dblSeconds);
    void Pause(double dblSeconds);
    void FireDueCommands(double dblSeconds, std::ostream& err);
    // False when an item due is not in the menus; strMenuError then says which ones are.
    bool PickDueMenuItems(double dblSeconds);
    void Sample(double dblSeconds);
    void Record(long intFrame);
    void WritePreview();
    void PrepareComparison(const std::string& strRoot);
    void WriteComparison();
    void TakePluginTimes(std::vector<double>& vctMicros) const;
    void CheckPackageNames(const std::string& strRoot) const;
    int RunPlugin(std::ostream& out, std::ostream& err);
    bool RestoreEdits(std::ostream& err);
    void RunFrames(std::ostream& err);
    void StartPeers(std::ostream& err);
    void EnablePeers(std::ostream& err);
    void MessageAll(int intMessage);
    void DisableAndStopAll(simhost::PluginDriver& driver);
    void RecordFrame(SimFrameStats::Row& row, std::ostream& err);
    void DrainLog();
    void Finish(std::ostream& out);

    SimArgs args;
    simhost::PluginEntryPoints entry;
    std::vector<SimHostedEntry> vctPeerEntries;
    std::vector<std::unique_ptr<simhost::PluginDriver>> vctPeers;  // started
    std::vector<simhost::PluginDriver*> vctEnabled;                // in the order messages go to them
    std::unique_ptr<SimTrack> track;
    std::unique_ptr<SimTraffic> traffic;  // --traffic
    std::unique_ptr<SimTrace> trace;
    std::unique_ptr<SimEditGuard> editGuard;  // the --edit targets as they were; empty with --keep-edits
    std::unique_ptr<SimFrameStats> frameStats;
    long lngRssFrames = 0;                    // frames between resident-memory samples; 0: none
    bool bRssUnavailable = false;             // said once that the system does not tell it
    PackageLineCount packageLines;            // of the log lines already written to --log and let go
    std::unique_ptr<SimRecording> recording;  // for the preview page
    std::ofstream htmlOut;
    std::unique_ptr<SimPeerCompare> comparison;  // --compare-peer
    std::ofstream compareOut;
    std::vector<double> vctPluginBefore;  // per plugin, its time before the frame; then in it (microseconds)
    std::vector<double> vctPluginMicros;
    PreviewWriter previewWriter;
    std::vector<bool> vctFired;       // per --command
    std::vector<bool> vctMenuPicked;  // per --menu
    std::string strMenuError;         // a --menu item the menus do not have, and the ones they have
    simhost::Counts countsRunning;
    SimSummary summary;
    double dblStoppedAt = -1.0;  // simulated seconds at which a signal stopped the frames; -1: it did not
};
