// The command line of tarvelo-sim.
//
//     tarvelo-sim [--root DIR] [--plugin FILE] [--at LAT,LON] [--track FILE]
//                 [--seconds S] [--fps N] [--elevation M] [--set NAME=VALUE]...
//                 [--command NAME@SECONDS]... [--menu ITEM@SECONDS]... [--watch NAME]... [--edit
//                 T:TARGET:SOURCE]...
//                 [--keep-edits] [--log FILE] [--trace FILE] [--html FILE] [--package NAME]...
//                 [--summary]
//                 [--frame-stats FILE] [--rss-every S] [--probe-cost-us N]
//                 [--other-plugin-dataref NAME=VALUE]...
//                 [--loop-order created|reversed|shuffled] [--load-order requested|reversed]
//                 [--no-scenery-message] [--shift-km D] [--shift-message next-frame|none]
//                 [--datarefs FILE] [--find-cost-us N] [--load-cost-ms N] [--probe-create-cost-us N]
//                 [--xplm-version N] [--budget-clock modelled|wall] [--terrain FILE]
//                 [--pause FROM:TO]... [--sim-speed K]
//                 [--no-peers] [--compare-peer FILE]
//
// Scripts and the black-box tests depend on these options, so they are parsed strictly: an unknown option,
// a missing value, a stray argument or a number with trailing text is an error with a one-line reason.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"

// A bad command line; what() is the one-line reason shown to the user.
class SimArgsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SimSetting {
    std::string strName;
    double dblValue = 0.0;
};

struct SimCommandEvent {
    std::string strName;
    double dblSeconds = 0.0;  // simulated time of the press
};

// At simulated time T the file at strTarget is replaced by a copy of the file at strSource.
struct SimFileEditEvent {
    double dblSeconds = 0.0;
    std::string strTarget;
    std::string strSource;
};

struct SimArgs {
    std::string strRoot = "examples/xplane";
    std::string strPlugin;                     // empty: Tarvelo/64/lin.xpl beside the program
    std::vector<std::string> vctExtraPlugins;  // the second and later --plugin: loaded beside it
    bool bNoPeers = false;                     // leave out the plugins the scenery packages carry
    std::string strComparePeer;                // the comparison with GroundTraffic's traffic goes here
    bool bHaveAt = false;
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
    std::string strTrack;
    std::string strTraffic;               // other aircraft's tracks (--traffic)
    std::string strTrafficInto = "both";  // tcas, multiplayer or both
    double dblSeconds = 10.0;             // simulated seconds
    int intFps = 30;
    bool bHaveElevation = false;
    double dblElevation = 0.0;  // metres MSL
    std::vector<SimSetting> vctSets;
    std::vector<SimSetting> vctOtherPluginDatarefs;  // published by another plugin in its enable
    std::vector<SimCommandEvent> vctCommands;
    std::vector<SimCommandEvent> vctMenuPicks;  // --menu: a Plugins-menu item by its text, and when
    std::vector<std::string> vctWatches;
    std::vector<SimFileEditEvent> vctEdits;
    std::string strLog;
    std::string strTrace;
    std::string strHtml;                   // the preview page, when asked for
    std::vector<std::string> vctPackages;  // --package: the packages the page shows; empty: all
    bool bSummary = false;
    std::string strFrameStats;          // per-frame wall time (and resident memory) for load soaks
    double dblRssEvery = 0.0;           // simulated seconds between resident-memory samples; 0: none
    double dblProbeCostUs = 0.0;        // wall time of each terrain probe, microseconds
    double dblFindCostUs = 0.0;         // of each XPLMFindDataRef, microseconds
    double dblLoadCostMs = 0.0;         // of each synchronous XPLMLoadObject, milliseconds
    double dblProbeCreateCostUs = 0.0;  // of each XPLMCreateProbe, microseconds
    std::string strDatarefs;            // X-Plane's dataref list to publish; empty: none
    int intXplmVersion = 420;           // reported by XPLMGetVersions
    std::vector<std::pair<double, double>> vctPauses;  // --pause FROM:TO, seconds of the run
    int intSimSpeed = 1;                               // --sim-speed K
    std::string strTerrain;                            // the terrain file; empty: flat at --elevation
    std::string strBudgetClock = "modelled";           // what the plugin's budget measures: modelled or wall
    std::string strLoopOrder = "created";              // flight loops: created, reversed or shuffled
    std::string strLoadOrder = "requested";  // asynchronous loads due together: requested or reversed
    bool bNoSceneryMessage = false;          // enable is not followed by the scenery message
    bool bKeepEdits = false;                 // --edit targets are not given back at the end
    double dblShiftKm = 0.0;                 // the local reference follows the aircraft this far; 0: never
    std::string strShiftMessage =
        "next-frame";  // after a shift the scenery message follows: next-frame or none
    bool bHelp = false;
    bool bVersion = false;
};

// args excludes the program name. Throws SimArgsError.
SimArgs ParseSimArgs(const std::vector<std::string>& vctArgs);

// The program's description, shared by its parser and its --help.
const tvocli::ProgramUsage& SimProgram();
std::string SimUsage();

// A whole text as a finite number: no leading or trailing characters. Throws SimArgsError naming what.
double ParseWholeDouble(const std::string& strText, const std::string& strWhat);
