#include "simhost/SimRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "simhost/SimScenery.h"
#include "simhost/SimStopSignals.h"

#include "common/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSceneryLoaded = XPLM_MSG_SCENERY_LOADED;
constexpr int kPreviewSamplesPerSecond = 4;
const char* const kOtherPluginSignature =
    "tarvelo-sim.other-plugin";  // smooth enough to follow a car through a bend

std::string RootWithSeparator(const std::string& strRoot) {
    std::error_code error;
    fs::path absolute = fs::absolute(PathFromUtf8(strRoot), error);
    if (error || !fs::is_directory(absolute, error)) {
        throw SimArgsError("--root " + strRoot + " is not a folder");
    }
    // SetRootPath adds the simulator's separator.
    return Utf8FromPath(absolute.lexically_normal());
}

// Calls a real simulator would not survive do not show in the plugin's own log; say so on the side.
void ReportMisuses(std::ostream& err) {
    simhost::Counts counts = simhost::GetCounts();
    int intTotal = counts.Misuses();
    if (intTotal > 0) {
        err << "tarvelo-sim: warning: " << intTotal
            << " faulty simulator calls (handles: " << counts.apiMisuses
            << ", objects: " << counts.objectMisuses << ", escaped exceptions: " << counts.callbackExceptions
            << ")\n";
    }
}

simhost::LoopOrder LoopOrderOf(const std::string& strOrder) {
    if (strOrder == "reversed") {
        return simhost::LoopOrder::Reversed;
    }
    return strOrder == "shuffled" ? simhost::LoopOrder::Shuffled : simhost::LoopOrder::Created;
}

}  // namespace

SimRunner::SimRunner(SimArgs argsIn, simhost::PluginEntryPoints entryIn, PreviewWriter fnWriter)
    : args(std::move(argsIn)),
      entry(entryIn),
      previewWriter(std::move(fnWriter)),
      vctFired(args.vctCommands.size(), false),
      vctMenuPicked(args.vctMenuPicks.size(), false) {}

// A --package name that names no package would give an empty page without saying why.
void SimRunner::CheckPackageNames(const std::string& strRoot) const {
    const std::vector<SimSceneryPackage> packages = ListSceneryPackages(strRoot);
    for (const std::string& name : args.vctPackages) {
        const bool bFound =
            std::any_of(packages.begin(), packages.end(), [&name](const SimSceneryPackage& p) {
                return p.strName == name || p.strName.rfind(name + "/", 0) == 0;
            });
        if (!bFound) {
            std::string known;
            for (const SimSceneryPackage& package : packages) {
                known += (known.empty() ? "" : ", ") + package.strName;
            }
            throw SimArgsError("--package " + name + ": no such package in " + strRoot + "Custom Scenery" +
                               (known.empty() ? "" : " (it has " + known + ")"));
        }
    }
}

// An edit changes a file of the simulator's folder, so a relative TARGET is read from --root, as the
// plugin would name it; SOURCE is the author's own file and stays relative to where tarvelo-sim runs.
void SimRunner::ResolveEditTargets(const std::string& strRoot) {
    for (SimFileEditEvent& edit : args.vctEdits) {
        const fs::path target = PathFromUtf8(edit.strTarget);
        if (target.is_relative()) {
            edit.strTarget = Utf8FromPath((PathFromUtf8(strRoot) / target).lexically_normal());
        }
    }
}

// Every --edit is checked before anything is written, the log included: a slip in a path must cost the
// author nothing.
void SimRunner::CheckEdits() const {
    for (const SimFileEditEvent& edit : args.vctEdits) {
        std::error_code error;
        if (!fs::is_regular_file(PathFromUtf8(edit.strSource), error)) {
            throw SimArgsError("--edit source " + edit.strSource + " is not a file");
        }
        const std::string why = SimEditGuard::CheckTarget(edit.strTarget);
        if (!why.empty()) {
            throw SimArgsError(why);
        }
    }
}

void SimRunner::PrepareSimulator(std::ostream& err) {
    std::string root = RootWithSeparator(args.strRoot);
    ResolveEditTargets(root);
    CheckEdits();
    if (!args.strTrack.empty()) {
        try {
            track = std::make_unique<SimTrack>(SimTrack::Load(args.strTrack));
        } catch (const SimTrackError& error) {
            throw SimArgsError(error.what());
        }
    }
    if (!args.strTraffic.empty()) {
        const SimTraffic::Into into = args.strTrafficInto == "tcas"          ? SimTraffic::Into::Tcas
                                      : args.strTrafficInto == "multiplayer" ? SimTraffic::Into::Multiplayer
                                                                             : SimTraffic::Into::Both;
        try {
            traffic = std::make_unique<SimTraffic>(SimTraffic::Load(args.strTraffic, into));
        } catch (const SimTrafficError& error) {
            throw SimArgsError(error.what());
        }
    }
    if (!args.strTrace.empty()) {
        try {
            trace = std::make_unique<SimTrace>(args.strTrace);
        } catch (const std::runtime_error& error) {
            throw SimArgsError(error.what());
        }
    }
    if (!args.strLog.empty()) {
        // Opened once here to empty it, as X-Plane starts its Log.txt afresh: the log of a run is that run's.
        errno = 0;
        std::ofstream log(PathFromUtf8(args.strLog), std::ios::binary | std::ios::trunc);
        if (!log.is_open()) {
            throw SimArgsError("cannot write log file " + args.strLog + ": " +
                               (errno != 0 ? std::strerror(errno) : "it cannot be created"));
        }
    }
    if (!args.strHtml.empty()) {
        if (!previewWriter) {
            throw SimArgsError("--html: this program cannot write preview pages");
        }
        CheckPackageNames(root);
        // Opened now, so that a page that cannot be written stops the run before it starts.
        htmlOut.open(PathFromUtf8(args.strHtml), std::ios::binary | std::ios::trunc);
        if (!htmlOut) {
            throw SimArgsError("cannot write preview page " + args.strHtml);
        }
        recording = std::make_unique<SimRecording>(args.vctWatches, traffic.get());
    }
    if (!args.strFrameStats.empty()) {
        try {
            const int intPlugins = vctPeerEntries.empty() ? 0 : static_cast<int>(vctPeerEntries.size()) + 1;
            frameStats = std::make_unique<SimFrameStats>(args.strFrameStats, intPlugins);
        } catch (const std::runtime_error& error) {
            throw SimArgsError(error.what());
        }
        if (args.dblRssEvery > 0.0) {
            lngRssFrames = std::max(1L, std::lround(args.dblRssEvery * args.intFps));
        }
    }

    std::vector<ListedDataref> vctListed;
    if (!args.strDatarefs.empty()) {
        try {
            vctListed = ReadDatarefList(args.strDatarefs);
        } catch (const DatarefListError& error) {
            throw SimArgsError(std::string("--datarefs ") + error.what());
        }
    }
    simhost::PublishListedDatarefs(vctListed);
    if (!args.strComparePeer.empty()) {
        PrepareComparison(root);
    }

    simhost::Reset();
    simhost::SetRootPath(root);
    if (!args.strLog.empty()) {
        simhost::SetLogFile(args.strLog);
    }
    if (args.bHaveElevation) {
        simhost::SetTerrainElevation(args.dblElevation);
    }
    if (!args.strTerrain.empty()) {
        try {
            simhost::LoadTerrainFile(args.strTerrain);
        } catch (const std::runtime_error& error) {
            throw SimArgsError(std::string("--terrain ") + error.what());
        }
    }
    simhost::SetProbeCost(args.dblProbeCostUs);
    simhost::SetXplmVersion(args.intXplmVersion);
    simhost::SetDataref("sim/time/sim_speed", args.intSimSpeed);
    simhost::SetBudgetClock(args.strBudgetClock == "wall" ? simhost::BudgetClock::Wall
                                                          : simhost::BudgetClock::Modelled);
    simhost::SetCallCosts({args.dblFindCostUs, args.dblLoadCostMs * 1000.0, args.dblProbeCreateCostUs});
    simhost::SetReferenceShiftDistance(args.dblShiftKm * 1000.0);
    simhost::SetFlightLoopOrder(LoopOrderOf(args.strLoopOrder));
    simhost::SetAsyncLoadOrder(args.strLoadOrder == "reversed" ? simhost::LoadOrder::Reversed
                                                               : simhost::LoadOrder::Requested);
    if (!args.bHaveAt && !track && !FindFirstPackageCentre(root, args.dblLat, args.dblLon)) {
        err << "tarvelo-sim: no package with bounds found; the aircraft stands at 0,0\n";
    }
    for (const SimSetting& setting : args.vctSets) {
        if (!simhost::HasDataref(setting.strName)) {
            // A name the simulator does not have yet becomes one of its own, so that a run can seed a value
            // that a package reads (a plugin registering the name later shares it).
            err << "tarvelo-sim: note: " << setting.strName << " is not a simulator dataref; added it\n";
            simhost::AddSimDataref(setting.strName, xplmType_Double, setting.dblValue);
        }
        simhost::SetDataref(setting.strName, setting.dblValue);
    }
    for (const SimSetting& published : args.vctOtherPluginDatarefs) {
        simhost::PublishDatarefAtEnable(kOtherPluginSignature, published.strName, published.dblValue);
    }
    std::vector<std::string> vctTargets;
    for (const SimFileEditEvent& edit : args.vctEdits) {
        simhost::ScheduleFileEdit(edit.dblSeconds, edit.strTarget, edit.strSource);
        vctTargets.push_back(edit.strTarget);
    }
    if (!vctTargets.empty() && !args.bKeepEdits) {
        try {
            editGuard = std::make_unique<SimEditGuard>(vctTargets);
        } catch (const std::runtime_error& error) {
            throw SimArgsError(error.what());
        }
    }
    PlaceAircraft(0.0);
    // The simulator keeps its local frame near the aircraft, so that local metres stay precise.
    SimTrack::Point start = track ? track->At(0.0) : SimTrack::Point{0.0, args.dblLat, args.dblLon};
    simhost::SetLocalReference(start.dblLat, start.dblLon, args.bHaveElevation ? args.dblElevation : 0.0);
}

// The comparison needs GroundTraffic running beside ours in a package that carries both.
void SimRunner::PrepareComparison(const std::string& strRoot) {
    if (args.bNoPeers) {
        throw SimArgsError("--compare-peer needs the packages' plugins: it cannot go with --no-peers");
    }
    try {
        comparison = std::make_unique<SimPeerCompare>(strRoot);
    } catch (const std::runtime_error& error) {
        throw SimArgsError("--compare-peer: " + std::string(error.what()));
    }
    if (!comparison->HasPackages()) {
        throw SimArgsError("--compare-peer: no package in " + strRoot +
                           "Custom Scenery carries both a GroundTraffic.txt and a plugin in plugins/*/64/");
    }
    errno = 0;
    compareOut.open(PathFromUtf8(args.strComparePeer), std::ios::binary | std::ios::trunc);
    if (!compareOut) {
        throw SimArgsError("cannot write comparison " + args.strComparePeer + ": " +
                           (errno != 0 ? std::strerror(errno) : "it cannot be created"));
    }
}

void SimRunner::WriteComparison() {
    if (!comparison) {
        return;
    }
    comparison->Write(compareOut);
    compareOut.close();
    if (!compareOut) {
        throw SimArgsError("cannot write comparison " + args.strComparePeer);
    }
}

void SimRunner::PlaceAircraft(double dblSeconds) {
    if (track) {
        SimTrack::Point point = track->At(dblSeconds);
        simhost::SetAircraftPosition(point.dblLat, point.dblLon);
        simhost::SetDataref("sim/flightmodel/position/y_agl", point.dblAgl);
    } else {
        simhost::SetAircraftPosition(args.dblLat, args.dblLon);
    }
    if (traffic) {
        traffic->Publish(dblSeconds);
    }
}

// A frame that starts inside a --pause window runs paused.
void SimRunner::Pause(double dblSeconds) {
    if (args.vctPauses.empty()) {
        return;
    }
    const bool bPaused =
        std::any_of(args.vctPauses.begin(), args.vctPauses.end(),
                    [dblSeconds](const auto& w) { return dblSeconds >= w.first && dblSeconds < w.second; });
    simhost::SetDataref("sim/time/paused", bPaused ? 1.0 : 0.0);
}

void SimRunner::FireDueCommands(double seconds, std::ostream& err) {
    for (std::size_t i = 0; i < args.vctCommands.size(); ++i) {
        const SimCommandEvent& event = args.vctCommands[i];
        if (vctFired[i] || event.dblSeconds > seconds) {
            continue;
        }
        vctFired[i] = true;
        if (!simhost::PressCommand(event.strName)) {
            err << "tarvelo-sim: command " << event.strName << " does not exist at " << event.dblSeconds
                << " s; not pressed\n";
        }
    }
}

namespace {

// Every item of the Plugins menu that does something when selected, by its path below "Plugins".
void CollectMenuItems(const std::string& strMenu, std::vector<std::string>& vctItems) {
    for (const std::string& strName : simhost::MenuItems(strMenu)) {
        const std::string strPath = strMenu + "/" + strName;
        if (simhost::MenuItems(strPath).empty()) {
            vctItems.push_back(strPath.substr(std::string("Plugins/").size()));
        } else {
            CollectMenuItems(strPath, vctItems);
        }
    }
}

// The item whose text (or path below "Plugins") is strItem; empty when none is.
std::string FindMenuItem(const std::string& strItem, const std::vector<std::string>& vctItems) {
    for (const std::string& strPath : vctItems) {
        const std::size_t ulSlash = strPath.rfind('/');
        const std::string strText = ulSlash == std::string::npos ? strPath : strPath.substr(ulSlash + 1);
        if (strItem == strText || strItem == strPath || strItem == "Plugins/" + strPath) {
            return "Plugins/" + strPath;
        }
    }
    return std::string();
}

}  // namespace

bool SimRunner::PickDueMenuItems(double seconds) {
    for (std::size_t i = 0; i < args.vctMenuPicks.size(); ++i) {
        const SimCommandEvent& event = args.vctMenuPicks[i];
        if (vctMenuPicked[i] || event.dblSeconds > seconds) {
            continue;
        }
        vctMenuPicked[i] = true;
        std::vector<std::string> vctItems;
        CollectMenuItems("Plugins", vctItems);
        const std::string strPath = FindMenuItem(event.strName, vctItems);
        if (strPath.empty() || !simhost::PickMenuItem(strPath)) {
            std::string strKnown;
            for (const std::string& strItem : vctItems) {
                strKnown += "\n  " + strItem;
            }
            std::ostringstream text;
            text << "--menu item \"" << event.strName << "\" is not in the Plugins menu at "
                 << event.dblSeconds
                 << " s; its items are:" << (strKnown.empty() ? std::string(" none") : strKnown);
            strMenuError = text.str();
            return false;
        }
    }
    return true;
}

void SimRunner::Sample(double dblSeconds) {
    if (trace) {
        trace->SampleInstances(dblSeconds);
        trace->SampleDrawn(dblSeconds);
        trace->SampleDatarefs(dblSeconds, args.vctWatches);
    }
}

// Samples for the preview at the frames that end a quarter of a simulated second (at 30 fps: every 7th or
// 8th frame), timed by the frame number like the trace.
void SimRunner::Record(long intFrame) {
    if (!recording && !comparison) {
        return;
    }
    const bool bDue = intFrame == 0 || (intFrame * kPreviewSamplesPerSecond) / args.intFps !=
                                           ((intFrame - 1) * kPreviewSamplesPerSecond) / args.intFps;
    if (!bDue) {
        return;
    }
    const double seconds = static_cast<double>(intFrame) / args.intFps;
    if (recording) {
        recording->Sample(seconds);
    }
    if (comparison) {
        comparison->Sample(seconds);
    }
}

void SimRunner::RunFrames(std::ostream& err) {
    const long frames = std::lround(args.dblSeconds * args.intFps);
    const float dt = 1.0f / static_cast<float>(args.intFps);
    const bool bMessageAfterShift = args.strShiftMessage == "next-frame";
    int intShiftsSeen = 0;
    Sample(0.0);
    Record(0);
    for (long frame = 0; frame < frames; ++frame) {
        if (SimStopSignals::Received() != 0) {
            dblStoppedAt = static_cast<double>(frame) / args.intFps;
            break;
        }
        // Times come from the frame number, so that long runs do not drift.
        double seconds = static_cast<double>(frame) / args.intFps;
        // The scenery message of a shift comes a frame after it: the frame that shifted ran without it.
        if (simhost::ReferenceShifts() != intShiftsSeen) {
            intShiftsSeen = simhost::ReferenceShifts();
            if (bMessageAfterShift) {
                MessageAll(kSceneryLoaded);
            }
        }
        const simhost::Counts before = simhost::GetCounts();
        const std::int64_t intPluginBefore = simhost::PluginCallNanos();
        PlaceAircraft(seconds);
        Pause(seconds);
        FireDueCommands(seconds, err);
        if (!PickDueMenuItems(seconds)) {
            break;  // the run ends here, the plugin stopped as after any run, and the exit status says so
        }
        TakePluginTimes(vctPluginBefore);
        auto start = std::chrono::steady_clock::now();
        simhost::RunFrame(dt);
        const double dblWallMicros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        TakePluginTimes(vctPluginMicros);
        for (std::size_t i = 0; i < vctPluginMicros.size(); ++i) {
            vctPluginMicros[i] -= vctPluginBefore[i];
        }
        if (comparison) {
            comparison->RecordFrame(vctPluginMicros);
        }
        Record(frame + 1);
        if (frameStats) {
            SimFrameStats::Row row;
            row.intFrame = frame + 1;
            row.dblWallMicros = dblWallMicros;
            row.dblPluginMicros = static_cast<double>(simhost::PluginCallNanos() - intPluginBefore) / 1000.0;
            const simhost::Counts after = simhost::GetCounts();
            row.intProbes = after.probeCalls - before.probeCalls;
            row.intInstancesCreated = after.instancesCreated - before.instancesCreated;
            row.intObjectsLoaded = after.objectsLoaded - before.objectsLoaded;
            row.pPluginMicros = vctPluginMicros.empty() ? nullptr : &vctPluginMicros;
            RecordFrame(row, err);
        }
        if ((frame + 1) % args.intFps == 0) {
            Sample(static_cast<double>(frame + 1) / args.intFps);
            DrainLog();
        }
    }
    if (simhost::PendingFileEdits() > 0) {
        err << "tarvelo-sim: " << simhost::PendingFileEdits()
            << " file edits are after the end of the run; not made\n";
    }
    if (simhost::GetCounts().fileEditFailures > 0) {
        err << "tarvelo-sim: " << simhost::GetCounts().fileEditFailures
            << " file edits failed; the log says why\n";
    }
    for (std::size_t i = 0; i < args.vctMenuPicks.size(); ++i) {
        if (!vctMenuPicked[i]) {
            err << "tarvelo-sim: menu item " << args.vctMenuPicks[i].strName << " at "
                << args.vctMenuPicks[i].dblSeconds << " s is after the end of the run; not selected\n";
        }
    }
    for (std::size_t i = 0; i < args.vctCommands.size(); ++i) {
        if (!vctFired[i]) {
            err << "tarvelo-sim: command " << args.vctCommands[i].strName << " at "
                << args.vctCommands[i].dblSeconds << " s is after the end of the run; not pressed\n";
        }
    }
}

// Each plugin's time so far (microseconds), when other plugins run beside ours; nothing otherwise.
void SimRunner::TakePluginTimes(std::vector<double>& vctMicros) const {
    if (vctPeerEntries.empty()) {
        return;
    }
    vctMicros.resize(vctPeerEntries.size() + 1);
    for (std::size_t i = 0; i < vctMicros.size(); ++i) {
        vctMicros[i] =
            static_cast<double>(simhost::HostedPluginNanos(static_cast<XPLMPluginID>(i + 1))) / 1000.0;
    }
}

void SimRunner::RecordFrame(SimFrameStats::Row& row, std::ostream& err) {
    if (lngRssFrames > 0 && row.intFrame % lngRssFrames == 0) {
        row.intRssKb = SimFrameStats::ResidentKb();
        if (row.intRssKb < 0 && !bRssUnavailable) {
            bRssUnavailable = true;
            err << "tarvelo-sim: note: this system does not tell the resident memory; rss_kb stays empty\n";
        }
    }
    row.dblSeconds = static_cast<double>(row.intFrame) / args.intFps;
    frameStats->Record(row);
}

void SimRunner::DrainLog() {
    // With --log the lines are in the file already: keeping them in memory as well would grow without end
    // on a long run. Only the package count is taken from them.
    if (!args.strLog.empty() && simhost::LogFileOpen()) {
        packageLines.Add(simhost::LogText());
        if (recording) {
            recording->KeepLog(simhost::LogText());
        }
        simhost::ClearLog();
    }
}

// The files the --edit options replaced, back as the author left them. False when one could not be.
bool SimRunner::RestoreEdits(std::ostream& err) {
    if (!editGuard) {
        return true;
    }
    const std::string strFailed = editGuard->Restore();
    editGuard.reset();
    if (!strFailed.empty()) {
        err << "tarvelo-sim: could not give back the files that --edit replaced:\n" << strFailed;
        return false;
    }
    return true;
}

void SimRunner::StartPeers(std::ostream& err) {
    for (const SimHostedEntry& peer : vctPeerEntries) {
        auto driver = std::make_unique<simhost::PluginDriver>(peer.entry, peer.strPath);
        if (!driver->Start()) {
            err << "tarvelo-sim: warning: the plugin " << peer.strPath
                << " failed to start (XPluginStart returned 0); the run goes on without it\n";
            continue;
        }
        vctPeers.push_back(std::move(driver));
    }
}

void SimRunner::EnablePeers(std::ostream& err) {
    for (const auto& driver : vctPeers) {
        if (driver->Enable()) {
            vctEnabled.push_back(driver.get());
        } else {
            err << "tarvelo-sim: warning: the plugin " << driver->Name()
                << " refused to be enabled (XPluginEnable returned 0); the run goes on without it\n";
        }
    }
}

void SimRunner::MessageAll(int intMessage) {
    for (simhost::PluginDriver* driver : vctEnabled) {
        driver->Message(intMessage);
    }
}

// The others first, in the reverse of their start, so that ours sees the simulator as it saw it at start.
void SimRunner::DisableAndStopAll(simhost::PluginDriver& driver) {
    for (auto it = vctPeers.rbegin(); it != vctPeers.rend(); ++it) {
        (*it)->Disable();
    }
    driver.Disable();
    for (auto it = vctPeers.rbegin(); it != vctPeers.rend(); ++it) {
        (*it)->Stop();
    }
    driver.Stop();
    vctEnabled.clear();
}

int SimRunner::RunPlugin(std::ostream& out, std::ostream& err) {
    simhost::PluginDriver driver(entry, args.strPlugin);
    if (!driver.Start()) {
        // The simulator unloads a plugin whose start failed without stopping it.
        Finish(out);
        err << "tarvelo-sim: the plugin failed to start (XPluginStart returned 0)\n";
        return 1;
    }
    StartPeers(err);
    if (!driver.Enable()) {
        DisableAndStopAll(driver);
        Finish(out);
        err << "tarvelo-sim: the plugin refused to be enabled (XPluginEnable returned 0)\n";
        return 1;
    }
    vctEnabled.push_back(&driver);
    EnablePeers(err);
    if (!args.bNoSceneryMessage) {
        // On a flight's start X-Plane tells every plugin of the aircraft and the airport before the
        // scenery; a run of ours alone has always had the scenery message only, and keeps it.
        if (!vctPeers.empty()) {
            MessageAll(XPLM_MSG_PLANE_LOADED);
            MessageAll(XPLM_MSG_AIRPORT_LOADED);
        }
        MessageAll(kSceneryLoaded);
    }
    RunFrames(err);
    countsRunning = simhost::GetCounts();
    DisableAndStopAll(driver);
    Finish(out);
    ReportMisuses(err);
    for (const simhost::HostedPluginInfo& plugin : summary.vctPlugins) {
        if (plugin.Misuses() > 0 || plugin.liveHandles > 0) {
            err << "tarvelo-sim: warning: plugin " << plugin.id << " (" << plugin.name
                << "): " << plugin.Misuses() << " faulty simulator calls, " << plugin.liveHandles
                << " handles left at its stop\n";
        }
    }
    // The comparison first: the page's lint reads each package in a fresh simulator, after which the run's
    // state is gone.
    WriteComparison();
    WritePreview();
    if (args.bSummary) {
        WriteSummary(out, summary);
    }
    if (!strMenuError.empty()) {
        err << "tarvelo-sim: " << strMenuError << '\n';
        return 2;
    }
    return 0;
}

// The page is written only now, after the plugin stopped: it reads the packages, which builds routes, and
// the route builder draws spawn times from the process's random numbers, which the plugin shares.
void SimRunner::WritePreview() {
    if (!recording) {
        return;
    }
    SimTrack::Point start = track ? track->At(0.0) : SimTrack::Point{0.0, args.dblLat, args.dblLon};
    SimRunInfo run{args.strRoot, simhost::RootPath(), args.dblSeconds, args.intFps,
                   start.dblLat, start.dblLon,        args.vctPackages};
    try {
        previewWriter(*recording, run, htmlOut);
    } catch (const std::runtime_error& error) {
        throw SimArgsError("cannot write preview page " + args.strHtml + ": " + error.what());
    }
    htmlOut.close();
    if (!htmlOut) {
        throw SimArgsError("cannot write preview page " + args.strHtml);
    }
}

void SimRunner::Finish(std::ostream& out) {
    packageLines.Add(simhost::LogText());
    if (recording) {
        recording->KeepLog(simhost::LogText());
    }
    summary = MakeSummary(packageLines, countsRunning, simhost::GetCounts());
    if (!vctPeerEntries.empty()) {
        summary.vctPlugins = simhost::HostedPlugins();
    }
    if (args.strLog.empty()) {
        out << simhost::LogText();
    } else {
        simhost::SetLogFile("");
    }
    // A file cut short (a full disk) is a run whose output cannot be trusted, as one that cannot be opened.
    try {
        if (trace) {
            trace->Finish();
        }
        if (frameStats) {
            frameStats->Finish();
        }
    } catch (const std::runtime_error& error) {
        throw SimArgsError(error.what());
    }
    if (!args.strLog.empty() && !simhost::LogFileError().empty()) {
        throw SimArgsError("cannot write log file " + args.strLog + ": " + simhost::LogFileError());
    }
}

// A run stopped by a signal says so and ends as a process killed by it would (128 + the signal), after the
// plugin was stopped and the author's files given back.
int SimRunner::StopStatus(int intStatus, bool bGivenBack, std::ostream& err) const {
    const int intSignal = SimStopSignals::Received();
    if (intSignal == 0 || dblStoppedAt < 0.0) {
        return intStatus;
    }
    const bool bEdits = !args.vctEdits.empty() && !args.bKeepEdits;
    err << "tarvelo-sim: stopped by signal " << intSignal << " at " << dblStoppedAt << " s"
        << (bEdits && bGivenBack ? "; the files --edit replaced were given back" : "") << "\n";
    return 128 + intSignal;
}

int SimRunner::Run(std::ostream& out, std::ostream& err) {
    SimStopSignals stopSignals;
    try {
        PrepareSimulator(err);
        int status = RunPlugin(out, err);
        // An edit that could not be made leaves the run without what it was asked to try.
        if (simhost::GetCounts().fileEditFailures > 0) {
            status = std::max(status, 1);
        }
        const bool bGivenBack = RestoreEdits(err);
        return StopStatus(bGivenBack ? status : std::max(status, 1), bGivenBack, err);
    } catch (const SimArgsError& error) {
        err << "tarvelo-sim: " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        err << "tarvelo-sim: unexpected error: " << error.what() << '\n';
        return 3;
    }
}
