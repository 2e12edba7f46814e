#include "simhost/SimArgs.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <map>

#include "common/NumParse.h"

namespace {

constexpr double kMaxSeconds = 7.0 * 24.0 * 3600.0;  // a week of simulated time is plenty for any run
constexpr int kMaxFps = 1000;

// Reads "A<sep>B" where both halves are non-empty; the separator is taken at its last occurrence so that
// a name may contain it (datarefs and commands use '/', never '=' or '@', but be lenient).
void SplitAtLast(const std::string& text, char sep, const std::string& option, std::string& first,
                 std::string& second) {
    std::size_t pos = text.rfind(sep);
    if (pos == std::string::npos || pos == 0 || pos + 1 == text.size()) {
        throw SimArgsError(option + " expects " + (sep == '=' ? "NAME=VALUE" : "NAME@SECONDS") + ", got '" +
                           text + "'");
    }
    first = text.substr(0, pos);
    second = text.substr(pos + 1);
}

void ParseAt(const std::string& text, SimArgs& args) {
    std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        throw SimArgsError("--at expects LAT,LON, got '" + text + "'");
    }
    args.dblLat = ParseWholeDouble(text.substr(0, comma), "--at latitude");
    args.dblLon = ParseWholeDouble(text.substr(comma + 1), "--at longitude");
    if (std::fabs(args.dblLat) > 90.0 || std::fabs(args.dblLon) > 180.0) {
        throw SimArgsError("--at position " + text + " is not on the earth");
    }
    args.bHaveAt = true;
}

void ParseSeconds(const std::string& text, SimArgs& args) {
    args.dblSeconds = ParseWholeDouble(text, "--seconds");
    if (args.dblSeconds < 0.0 || args.dblSeconds > kMaxSeconds) {
        throw SimArgsError("--seconds must be between 0 and " +
                           std::to_string(static_cast<int>(kMaxSeconds)));
    }
}

void ParseFps(const std::string& text, SimArgs& args) {
    double fps = ParseWholeDouble(text, "--fps");
    if (fps != std::floor(fps) || fps < 1.0 || fps > kMaxFps) {
        throw SimArgsError("--fps must be a whole number from 1 to " + std::to_string(kMaxFps));
    }
    args.intFps = static_cast<int>(fps);
}

void ParseSet(const std::string& text, SimArgs& args) {
    SimSetting setting;
    std::string value;
    SplitAtLast(text, '=', "--set", setting.strName, value);
    setting.dblValue = ParseWholeDouble(value, "--set value of " + setting.strName);
    args.vctSets.push_back(setting);
}

void ParseCommand(const std::string& text, SimArgs& args) {
    SimCommandEvent event;
    std::string seconds;
    SplitAtLast(text, '@', "--command", event.strName, seconds);
    event.dblSeconds = ParseWholeDouble(seconds, "--command time of " + event.strName);
    if (event.dblSeconds < 0.0) {
        throw SimArgsError("--command time of " + event.strName + " must not be negative");
    }
    args.vctCommands.push_back(event);
}

}  // namespace

double ParseWholeDouble(const std::string& text, const std::string& what) {
    std::size_t consumed = 0;
    double value = 0.0;
    bool bOk = !text.empty() && text.find_first_of(" \t\r\n") == std::string::npos;
    if (bOk) {
        try {
            value = StrToDouble(text, &consumed);
        } catch (const std::exception&) {
            bOk = false;
        }
    }
    if (!bOk || consumed != text.size() || !std::isfinite(value)) {
        throw SimArgsError(what + " is not a number: '" + text + "'");
    }
    return value;
}

SimArgs ParseSimArgs(const std::vector<std::string>& args) {
    using Handler = std::function<void(const std::string&, SimArgs&)>;
    const std::map<std::string, Handler> valueOptions = {
        {"--root", [](const std::string& v, SimArgs& a) { a.strRoot = v; }},
        {"--plugin", [](const std::string& v, SimArgs& a) { a.strPlugin = v; }},
        {"--at", ParseAt},
        {"--track", [](const std::string& v, SimArgs& a) { a.strTrack = v; }},
        {"--seconds", ParseSeconds},
        {"--fps", ParseFps},
        {"--elevation",
         [](const std::string& v, SimArgs& a) {
             a.dblElevation = ParseWholeDouble(v, "--elevation");
             a.bHaveElevation = true;
         }},
        {"--set", ParseSet},
        {"--command", ParseCommand},
        {"--watch", [](const std::string& v, SimArgs& a) { a.vctWatches.push_back(v); }},
        {"--log", [](const std::string& v, SimArgs& a) { a.strLog = v; }},
        {"--trace", [](const std::string& v, SimArgs& a) { a.strTrace = v; }},
    };

    SimArgs result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--summary") {
            result.bSummary = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            result.bHelp = true;
            continue;
        }
        auto found = valueOptions.find(option);
        if (found == valueOptions.end()) {
            throw SimArgsError("unknown option '" + option + "' (see --help)");
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            throw SimArgsError(option + " needs a value");
        }
        found->second(args[++i], result);
    }
    if (result.bHaveAt && !result.strTrack.empty()) {
        throw SimArgsError("--at and --track exclude each other");
    }
    return result;
}

const char* SimUsage() {
    return "usage: tarvelo-sim [--root DIR] [--plugin FILE] [--at LAT,LON] [--track FILE]\n"
           "                   [--seconds S] [--fps N] [--elevation M] [--set NAME=VALUE]...\n"
           "                   [--command NAME@SECONDS]... [--watch NAME]...\n"
           "                   [--log FILE] [--trace FILE] [--summary]\n"
           "\n"
           "Loads the Tarvelo plugin and runs it in the stand-in simulator: start, enable, message 104,\n"
           "S*N frames of 1/N s, then disable and stop.\n"
           "  --root DIR          X-Plane root holding \"Custom Scenery\" (default examples/xplane)\n"
           "  --plugin FILE       the plugin (default Tarvelo/64/lin.xpl beside this program)\n"
           "  --at LAT,LON        aircraft position (default: centre of the first package's bounds)\n"
           "  --track FILE        CSV rows seconds,lat,lon flown with linear interpolation\n"
           "  --seconds S         simulated seconds (default 10); --fps N frames per second (default 30)\n"
           "  --elevation M       flat terrain elevation in metres (default 0)\n"
           "  --set NAME=VALUE    set a simulator dataref before start\n"
           "  --command NAME@T    press a command (begin, then end) at simulated time T\n"
           "  --watch NAME        sample a dataref once per simulated second into the trace\n"
           "  --log FILE          write the simulator log to FILE (default: print it)\n"
           "  --trace FILE        CSV seconds,kind,id,object,lat,lon,alt,heading,pitch,roll,values...\n"
           "  --summary           print counts: packages, instances, objects, loops, handlers, leaks\n";
}
