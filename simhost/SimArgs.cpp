#include "simhost/SimArgs.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/ConsoleOptions.h"
#include "common/NumParse.h"

namespace {

constexpr double kMaxSeconds = 7.0 * 24.0 * 3600.0;  // a week of simulated time is plenty for any run
constexpr int kMaxFps = 1000;
constexpr double kMaxProbeCostUs = 1000000.0;  // a second per probe: slower would never end a run

// Reads "A<sep>B" where both halves are non-empty; the separator is taken at its last occurrence so that
// a name may contain it (datarefs and commands use '/', never '=' or '@', but be lenient).
void SplitAtLast(const std::string& strText, char chrSep, const std::string& strOption, std::string& strFirst,
                 std::string& strSecond) {
    // For "a=b=3" the last '=' is at 3, giving "a=b" and "3". "=3" and "a=" are refused, because
    // one half would be empty.
    std::size_t pos = strText.rfind(chrSep);
    if (pos == std::string::npos || pos == 0 || pos + 1 == strText.size()) {
        throw SimArgsError(strOption + " expects " + (chrSep == '=' ? "NAME=VALUE" : "NAME@SECONDS") +
                           ", got '" + strText + "'");
    }
    strFirst = strText.substr(0, pos);
    strSecond = strText.substr(pos + 1);
}

void ParseAt(const std::string& strText, SimArgs& args) {
    // The first comma splits the text, so in "47,8,9" the longitude half is "8,9" and
    // ParseWholeDouble refuses it. A blank after the comma is refused in the same way.
    std::size_t comma = strText.find(',');
    if (comma == std::string::npos) {
        throw SimArgsError("--at expects LAT,LON, got '" + strText + "'");
    }
    args.dblLat = ParseWholeDouble(strText.substr(0, comma), "--at latitude");
    args.dblLon = ParseWholeDouble(strText.substr(comma + 1), "--at longitude");
    // The limits themselves are valid: 90 is a pole, and both -180 and 180 are accepted for the
    // antimeridian.
    if (std::fabs(args.dblLat) > 90.0 || std::fabs(args.dblLon) > 180.0) {
        throw SimArgsError("--at position " + strText + " is not on the earth");
    }
    // The flag is needed because 0,0 is a valid position and also the default of the two fields.
    // It is set last, after both numbers have passed.
    args.bHaveAt = true;
}

void ParseSeconds(const std::string& strText, SimArgs& args) {
    args.dblSeconds = ParseWholeDouble(strText, "--seconds");
    // Zero is allowed here, unlike in ParseRssEvery. NaN needs no test, since ParseWholeDouble
    // lets through finite values alone.
    if (args.dblSeconds < 0.0 || args.dblSeconds > kMaxSeconds) {
        throw SimArgsError("--seconds must be between 0 and " +
                           std::to_string(static_cast<int>(kMaxSeconds)));
    }
}

void ParseFps(const std::string& strText, SimArgs& args) {
    double fps = ParseWholeDouble(strText, "--fps");
    // The range is tested on the double, so the cast below cannot overflow. 29.5 differs from its
    // floor, 29, and is refused; 30.0 passes and becomes 30.
    if (fps != std::floor(fps) || fps < 1.0 || fps > kMaxFps) {
        throw SimArgsError("--fps must be a whole number from 1 to " + std::to_string(kMaxFps));
    }
    args.intFps = static_cast<int>(fps);
}

void ParseRssEvery(const std::string& strText, SimArgs& args) {
    args.dblRssEvery = ParseWholeDouble(strText, "--rss-every");
    // Zero is refused because a dblRssEvery of 0 already means that no samples are wanted;
    // ParseSimArgs tests for a value above 0 to see whether the option was given.
    if (!(args.dblRssEvery > 0.0) || args.dblRssEvery > kMaxSeconds) {
        throw SimArgsError("--rss-every must be above 0 and at most " +
                           std::to_string(static_cast<int>(kMaxSeconds)));
    }
}

void ParseProbeCost(const std::string& strText, SimArgs& args) {
    args.dblProbeCostUs = ParseWholeDouble(strText, "--probe-cost-us");
    if (args.dblProbeCostUs < 0.0 || args.dblProbeCostUs > kMaxProbeCostUs) {
        throw SimArgsError("--probe-cost-us must be between 0 and " +
                           std::to_string(static_cast<int>(kMaxProbeCostUs)));
    }
}

// A modelled cost: at least 0 and at most a second, which would never end a run.
double ParseCost(const std::string& strText, const std::string& strOption, double dblMax) {
    const double dblCost = ParseWholeDouble(strText, strOption);
    if (dblCost < 0.0 || dblCost > dblMax) {
        throw SimArgsError(strOption + " must be between 0 and " + std::to_string(static_cast<int>(dblMax)));
    }
    return dblCost;
}

void ParsePause(const std::string& strText, SimArgs& args) {
    const std::size_t ulColon = strText.find(':');
    if (ulColon == std::string::npos) {
        throw SimArgsError("--pause expects FROM:TO, got '" + strText + "'");
    }
    const double dblFrom = ParseWholeDouble(strText.substr(0, ulColon), "--pause start");
    const double dblTo = ParseWholeDouble(strText.substr(ulColon + 1), "--pause end");
    if (dblFrom < 0.0 || !(dblTo > dblFrom)) {
        throw SimArgsError("--pause " + strText + ": the end must come after a start of 0 or more");
    }
    args.vctPauses.emplace_back(dblFrom, dblTo);
}

void ParseSimSpeed(const std::string& strText, SimArgs& args) {
    const double dblSpeed = ParseWholeDouble(strText, "--sim-speed");
    if (dblSpeed != std::floor(dblSpeed) || dblSpeed < 1.0 || dblSpeed > 16.0) {
        throw SimArgsError("--sim-speed must be a whole number from 1 to 16");
    }
    args.intSimSpeed = static_cast<int>(dblSpeed);
}

void ParseXplmVersion(const std::string& strText, SimArgs& args) {
    const double dblVersion = ParseWholeDouble(strText, "--xplm-version");
    if (dblVersion != std::floor(dblVersion) || dblVersion < 200.0 || dblVersion > 999.0) {
        throw SimArgsError("--xplm-version must be a whole number from 200 to 999, as 420 for 4.20");
    }
    args.intXplmVersion = static_cast<int>(dblVersion);
}

void ParseShiftKm(const std::string& strText, SimArgs& args) {
    args.dblShiftKm = ParseWholeDouble(strText, "--shift-km");
    if (!(args.dblShiftKm > 0.0)) {
        throw SimArgsError("--shift-km must be above 0");
    }
}

// NAME=VALUE, where VALUE is a number.
SimSetting ParseSetting(const std::string& strText, const std::string& strOption) {
    SimSetting setting;
    std::string value;
    SplitAtLast(strText, '=', strOption, setting.strName, value);
    setting.dblValue = ParseWholeDouble(value, strOption + " value of " + setting.strName);
    return setting;
}

void ParseSet(const std::string& strText, SimArgs& args) {
    args.vctSets.push_back(ParseSetting(strText, "--set"));
}

void ParseOtherPluginDataref(const std::string& strText, SimArgs& args) {
    args.vctOtherPluginDatarefs.push_back(ParseSetting(strText, "--other-plugin-dataref"));
}

void ParseCommand(const std::string& strText, SimArgs& args) {
    SimCommandEvent event;
    std::string seconds;
    SplitAtLast(strText, '@', "--command", event.strName, seconds);
    event.dblSeconds = ParseWholeDouble(seconds, "--command time of " + event.strName);
    // Only the sign is checked. The time is not compared with dblSeconds, which a later --seconds
    // may still change.
    if (event.dblSeconds < 0.0) {
        throw SimArgsError("--command time of " + event.strName + " must not be negative");
    }
    args.vctCommands.push_back(event);
}

void ParseMenu(const std::string& strText, SimArgs& args) {
    SimCommandEvent event;
    std::string seconds;
    SplitAtLast(strText, '@', "--menu", event.strName, seconds);
    event.dblSeconds = ParseWholeDouble(seconds, "--menu time of " + event.strName);
    if (event.dblSeconds < 0.0) {
        throw SimArgsError("--menu time of " + event.strName + " must not be negative");
    }
    args.vctMenuPicks.push_back(event);
}

// A ':' that ends a Windows drive letter ("C:\\..." or "C:/...") at the start of a path is part of the path.
bool IsDriveColon(const std::string& strText, std::size_t ulPos) {
    const bool bLetterBefore =
        ulPos >= 1 && std::isalpha(static_cast<unsigned char>(strText[ulPos - 1])) != 0;
    // A drive letter can stand at the start of the text or right after the ':' that separates the
    // two paths. In "ab:/c" the letter before the colon is neither, so that colon is a separator.
    const bool bPathStart = ulPos == 1 || (ulPos >= 2 && strText[ulPos - 2] == ':');
    const bool bSlashAfter =
        ulPos + 1 < strText.size() && (strText[ulPos + 1] == '/' || strText[ulPos + 1] == '\\');
    return bLetterBefore && bPathStart && bSlashAfter;
}

// Cuts off the time at the first ':' and then looks for the single separator between the two
// paths, skipping drive colons. For "5:C:/a:D:/b" the paths are "C:/a:D:/b"; the colons at 1 and 6
// belong to drives, so the split is at 4 and gives "C:/a" and "D:/b".
void ParseEdit(const std::string& strText, SimArgs& args) {
    const std::string strForm = "--edit expects T:TARGET:SOURCE, got '" + strText + "'";
    const std::size_t first = strText.find(':');
    if (first == std::string::npos) {
        throw SimArgsError(strForm);
    }
    const std::string paths = strText.substr(first + 1);
    std::size_t split = std::string::npos;
    for (std::size_t pos = 0; pos < paths.size(); ++pos) {
        if (paths[pos] != ':' || IsDriveColon(paths, pos)) {
            continue;
        }
        // A second separator would leave it open where the target ends, so the text is refused
        // rather than guessed at.
        if (split != std::string::npos) {
            throw SimArgsError(strForm + " (a path holds ':')");
        }
        split = pos;
    }
    // No separator, an empty target or an empty source. The form is settled before the time is
    // parsed, so a text with both faults reports the form.
    if (split == std::string::npos || split == 0 || split + 1 == paths.size()) {
        throw SimArgsError(strForm);
    }
    SimFileEditEvent edit;
    edit.dblSeconds = ParseWholeDouble(strText.substr(0, first), "--edit time");
    if (edit.dblSeconds < 0.0) {
        throw SimArgsError("--edit time must not be negative");
    }
    edit.strTarget = paths.substr(0, split);
    edit.strSource = paths.substr(split + 1);
    args.vctEdits.push_back(edit);
}

// One of a fixed set of words.
std::string ParseChoice(const std::string& strText, const std::string& strOption,
                        const std::vector<std::string>& vctChoices) {
    std::string strList;
    for (const std::string& choice : vctChoices) {
        if (strText == choice) {
            return strText;
        }
        strList += (strList.empty() ? "" : ", ") + choice;
    }
    throw SimArgsError(strOption + " must be one of " + strList + ", got '" + strText + "'");
}

}  // namespace

double ParseWholeDouble(const std::string& strText, const std::string& strWhat) {
    std::size_t consumed = 0;
    double value = 0.0;
    // Blanks are refused up front, wherever they stand, because number parsers commonly skip
    // leading ones and would then accept " 5".
    bool bOk = !strText.empty() && strText.find_first_of(" \t\r\n") == std::string::npos;
    if (bOk) {
        try {
            value = StrToDouble(strText, &consumed);
        } catch (const std::exception&) {
            // A parse failure joins the other cases below, so callers see one error type and one
            // wording.
            bOk = false;
        }
    }
    // For "12abc" the parser stops after 2 of 5 characters, which is how trailing text is found.
    // Infinity and NaN are refused too, so callers can compare the result with their limits
    // directly.
    if (!bOk || consumed != strText.size() || !std::isfinite(value)) {
        throw SimArgsError(strWhat + " is not a number: '" + strText + "'");
    }
    return value;
}

const tvocli::ProgramUsage& SimProgram() {
    static const tvocli::ProgramUsage programUsage{
        "tarvelo-sim",
        "[--root DIR] [--plugin FILE] [--at LAT,LON] [--track FILE]\n"
        "                   [--seconds S] [--fps N] [--elevation M] [--set NAME=VALUE]...\n"
        "                   [--command NAME@SECONDS]... [--watch NAME]... [--edit T:TARGET:SOURCE]...\n"
        "                   [--keep-edits] [--log FILE] [--trace FILE] [--html FILE] [--package NAME]...\n"
        "                   [--summary]\n"
        "                   [--frame-stats FILE] [--rss-every S] [--probe-cost-us N]\n"
        "                   [--other-plugin-dataref NAME=VALUE]...\n"
        "                   [--loop-order created|reversed|shuffled] [--load-order requested|reversed]\n"
        "                   [--no-scenery-message] [--shift-km D] [--shift-message next-frame|none]\n"
        "                   [--datarefs FILE] [--find-cost-us N] [--load-cost-ms N]\n"
        "                   [--probe-create-cost-us N] [--xplm-version N] [--budget-clock modelled|wall]\n"
        "                   [--terrain FILE] [--pause FROM:TO]... [--sim-speed K]\n"
        "                   [--no-peers] [--compare-peer FILE]",
        "Loads the Tarvelo plugin and runs it in the stand-in simulator: start, enable, message 104,\n"
        "S*N frames of 1/N s, then disable and stop.\n"
        "Exit status: 0 after a clean stop, 1 when the plugin fails to load, start or enable, 2 for a bad\n"
        "command line or an unusable root, track or output file, 3 for an unexpected error.",
        {
            {"--root", "DIR", "X-Plane root holding \"Custom Scenery\" (default examples/xplane)"},
            {"--plugin", "FILE",
             "the plugin (default Tarvelo/64/lin.xpl beside this program); given again, another\n"
             "plugin run beside it"},
            {"--no-peers", "",
             "leave out the plugins that scenery packages carry in plugins/*/64/ (loaded beside\n"
             "Tarvelo by default, as X-Plane loads them)"},
            {"--compare-peer", "FILE",
             "write to FILE how Tarvelo's traffic compares with GroundTraffic's in the packages\n"
             "that carry a GroundTraffic.txt and the GroundTraffic plugin"},
            {"--at", "LAT,LON", "aircraft position (default: centre of the first package's bounds)"},
            {"--track", "FILE",
             "CSV rows seconds,lat,lon[,agl] flown with linear interpolation (agl: metres above ground)"},
            {"--traffic", "FILE",
             "other aircraft: CSV rows seconds,id,lat,lon,heading,agl[,span], each id flown along\n"
             "its rows from its first to its last (span: wing span in metres)"},
            {"--traffic-into", "WHERE",
             "publish --traffic as X-Plane's TCAS targets (tcas), its 19 multiplayer slots\n"
             "(multiplayer) or both (the default)"},
            {"--seconds", "S", "simulated seconds (default 10)"},
            {"--fps", "N", "frames per second (default 30)"},
            {"--elevation", "M", "flat terrain elevation in metres (default 0)"},
            {"--set", "NAME=VALUE", "set a simulator dataref before start"},
            {"--command", "NAME@T", "press a command (begin, then end) at simulated time T"},
            {"--menu", "ITEM@T",
             "select the Plugins-menu item ITEM (its text, or its path as \"Tarvelo/ITEM\") at\n"
             "simulated time T"},
            {"--watch", "NAME", "sample a dataref once per simulated second into the trace"},
            {"--edit", "T:TARGET:SOURCE",
             "at simulated time T replace the file TARGET (a relative one lies under --root) by a\n"
             "copy of SOURCE; TARGET is given\n"
             "back as it was when the run ends or Ctrl-C stops it (kept meanwhile as\n"
             "TARGET.tarvelo-sim-original); a folder as TARGET is refused"},
            {"--keep-edits", "", "leave the --edit targets as the edits made them"},
            {"--log", "FILE", "write the simulator log to FILE, replacing it (default: print it)"},
            {"--trace", "FILE",
             "CSV seconds,kind,id,object,lat,lon,alt,heading,pitch,roll,values... (a names row\nnames the "
             "values of each instance before its first row)"},
            {"--html", "FILE",
             "write a preview page: the packages' routes and objects and the run over them\n"
             "(one self-contained HTML file; the watched datarefs are plotted)"},
            {"--package", "NAME",
             "show only this package on the --html page (repeatable; the folder below\n"
             "\"Custom Scenery\", or a sub-package as FOLDER/SUB)"},
            {"--summary", "",
             "print counts: packages, loads (a reload is one more), instances, objects, loops, handlers, "
             "leaks"},
            {"--frame-stats", "FILE",
             "CSV frame,seconds,wall_us,plugin_us,probes,instances_created,objects_loaded,rss_kb:\n"
             "the wall time of every frame, the part inside the plugin, and its probes, new\n"
             "instances and loaded objects"},
            {"--rss-every", "S", "every S simulated seconds, the resident memory (KiB) in rss_kb"},
            {"--probe-cost-us", "N", "each terrain probe takes N microseconds of wall time (default 0)"},
            {"--other-plugin-dataref", "NAME=VALUE",
             "another plugin publishes the double dataref NAME holding VALUE in its enable,\n"
             "after the plugin's start and before its enable"},
            {"--loop-order", "ORDER",
             "flight loops run in order of creation (default), reversed, or shuffled\n"
             "(anew every frame, from a fixed seed): the simulator promises no order"},
            {"--load-order", "ORDER",
             "asynchronous loads due in the same frame complete in the order requested\n"
             "(default) or reversed"},
            {"--no-scenery-message", "",
             "enable without the scenery message, as a plugin enabled mid-flight"},
            {"--shift-km", "D",
             "move the local frame's reference under the aircraft whenever it is more than D km\n"
             "away (default: never), as X-Plane does on a long flight"},
            {"--shift-message", "WHEN",
             "after a shift the scenery message (104) comes before the next frame (next-frame,\n"
             "the default) or not at all (none)"},
            {"--datarefs", "FILE",
             "X-Plane's dataref list (its Resources/plugins/DataRefs.txt format): the simulator\n"
             "publishes every dataref listed, typed and writable as listed"},
            {"--find-cost-us", "N", "each XPLMFindDataRef takes N microseconds of wall time (default 0)"},
            {"--load-cost-ms", "N",
             "each synchronous XPLMLoadObject takes N milliseconds of wall time (default 0)"},
            {"--probe-create-cost-us", "N",
             "each XPLMCreateProbe takes N microseconds of wall time (default 0)"},
            {"--xplm-version", "N",
             "the XPLM version the simulator reports (default 420, X-Plane 12.3; XPLMInstanceSetAutoShift\n"
             "from 420 on, 411 for X-Plane 12.0 to 12.2)"},
            {"--pause", "FROM:TO",
             "the simulator is paused from FROM to TO seconds of the run (sim/time/paused): its\n"
             "clocks stand still, the frames and flight loops go on; may be given more than once"},
            {"--sim-speed", "K", "the simulation runs K times as fast (sim/time/sim_speed, default 1)"},
            {"--terrain", "FILE",
             "terrain lines (ground M, slope LAT LON M EAST NORTH, deck S W N E M, radius KM):\n"
             "probes find the tallest surface, and the 0 MSL sphere beyond the radius"},
            {"--budget-clock", "CLOCK",
             "what the plugin's time budgets measure: the modelled costs of the simulator's calls\n"
             "(modelled, the default: a run is the same on a busy machine) or the host's wall time (wall)"},
        }};
    return programUsage;
}

SimArgs ParseSimArgs(const std::vector<std::string>& vctArgs) {
    using Handler = std::function<void(const std::string&, SimArgs&)>;
    const std::map<std::string, Handler> handlers = {
        {"--root", [](const std::string& strV, SimArgs& a) { a.strRoot = strV; }},
        {"--plugin",
         [](const std::string& strV, SimArgs& a) {
             if (a.strPlugin.empty()) {
                 a.strPlugin = strV;
             } else {
                 a.vctExtraPlugins.push_back(strV);
             }
         }},
        {"--no-peers", [](const std::string&, SimArgs& a) { a.bNoPeers = true; }},
        {"--compare-peer", [](const std::string& strV, SimArgs& a) { a.strComparePeer = strV; }},
        {"--at", ParseAt},
        {"--track", [](const std::string& strV, SimArgs& a) { a.strTrack = strV; }},
        {"--traffic", [](const std::string& strV, SimArgs& a) { a.strTraffic = strV; }},
        {"--traffic-into",
         [](const std::string& strV, SimArgs& a) {
             if (strV != "tcas" && strV != "multiplayer" && strV != "both") {
                 throw SimArgsError("--traffic-into takes tcas, multiplayer or both, not '" + strV + "'");
             }
             a.strTrafficInto = strV;
         }},
        {"--seconds", ParseSeconds},
        {"--fps", ParseFps},
        {"--elevation",
         [](const std::string& strV, SimArgs& a) {
             a.dblElevation = ParseWholeDouble(strV, "--elevation");
             a.bHaveElevation = true;
         }},
        {"--set", ParseSet},
        {"--command", ParseCommand},
        {"--menu", ParseMenu},
        {"--watch", [](const std::string& strV, SimArgs& a) { a.vctWatches.push_back(strV); }},
        {"--edit", ParseEdit},
        {"--log", [](const std::string& strV, SimArgs& a) { a.strLog = strV; }},
        {"--trace", [](const std::string& strV, SimArgs& a) { a.strTrace = strV; }},
        {"--html", [](const std::string& strV, SimArgs& a) { a.strHtml = strV; }},
        {"--package", [](const std::string& strV, SimArgs& a) { a.vctPackages.push_back(strV); }},
        {"--summary", [](const std::string&, SimArgs& a) { a.bSummary = true; }},
        {"--frame-stats", [](const std::string& strV, SimArgs& a) { a.strFrameStats = strV; }},
        {"--rss-every", ParseRssEvery},
        {"--probe-cost-us", ParseProbeCost},
        {"--other-plugin-dataref", ParseOtherPluginDataref},
        {"--loop-order",
         [](const std::string& strV, SimArgs& a) {
             a.strLoopOrder = ParseChoice(strV, "--loop-order", {"created", "reversed", "shuffled"});
         }},
        {"--no-scenery-message", [](const std::string&, SimArgs& a) { a.bNoSceneryMessage = true; }},
        {"--keep-edits", [](const std::string&, SimArgs& a) { a.bKeepEdits = true; }},
        {"--shift-km", ParseShiftKm},
        {"--datarefs", [](const std::string& strV, SimArgs& a) { a.strDatarefs = strV; }},
        {"--xplm-version", ParseXplmVersion},
        {"--pause", ParsePause},
        {"--sim-speed", ParseSimSpeed},
        {"--terrain", [](const std::string& strV, SimArgs& a) { a.strTerrain = strV; }},
        {"--budget-clock",
         [](const std::string& strV, SimArgs& a) {
             a.strBudgetClock = ParseChoice(strV, "--budget-clock", {"modelled", "wall"});
         }},
        {"--find-cost-us",
         [](const std::string& strV, SimArgs& a) {
             a.dblFindCostUs = ParseCost(strV, "--find-cost-us", kMaxProbeCostUs);
         }},
        {"--load-cost-ms", [](const std::string& strV,
                              SimArgs& a) { a.dblLoadCostMs = ParseCost(strV, "--load-cost-ms", 1000.0); }},
        {"--probe-create-cost-us",
         [](const std::string& strV, SimArgs& a) {
             a.dblProbeCreateCostUs = ParseCost(strV, "--probe-create-cost-us", kMaxProbeCostUs);
         }},
        {"--shift-message",
         [](const std::string& strV, SimArgs& a) {
             a.strShiftMessage = ParseChoice(strV, "--shift-message", {"next-frame", "none"});
         }},
        {"--load-order",
         [](const std::string& strV, SimArgs& a) {
             a.strLoadOrder = ParseChoice(strV, "--load-order", {"requested", "reversed"});
         }},
    };

    tvocli::CommandLine command;
    try {
        command = tvocli::ParseCommandLine(vctArgs, SimProgram());
    } catch (const tvocli::UsageError& error) {
        throw SimArgsError(error.what());
    }
    SimArgs result;
    result.bHelp = command.bHelp;
    result.bVersion = command.bVersion;
    if (!command.vctOperands.empty()) {
        throw SimArgsError("unexpected argument '" + command.vctOperands[0] + "'");
    }
    for (const tvocli::ParsedOption& option : command.vctOptions) {
        handlers.at(option.strName)(option.strValue, result);
    }
    if (result.bHaveElevation && !result.strTerrain.empty()) {
        throw SimArgsError("--elevation and --terrain exclude each other: the terrain file gives the ground");
    }
    if (result.strTraffic.empty() && result.strTrafficInto != "both") {
        throw SimArgsError("--traffic-into needs --traffic: it says where that file's aircraft go");
    }
    if (result.bHaveAt && !result.strTrack.empty()) {
        throw SimArgsError("--at and --track exclude each other");
    }
    if (!result.vctPackages.empty() && result.strHtml.empty()) {
        throw SimArgsError("--package needs --html: it chooses what the page shows");
    }
    if (result.dblRssEvery > 0.0 && result.strFrameStats.empty()) {
        throw SimArgsError("--rss-every needs --frame-stats: the samples go to its rss_kb column");
    }
    return result;
}

std::string SimUsage() {
    return tvocli::UsageText(SimProgram());
}
