#include "simhost/SimTrace.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "simhost/SimHost.h"

#include "common/NumParse.h"
#include "common/Utf8Path.h"

namespace {

// Object paths are file paths and may hold commas or quotes; quote them the CSV way when they do.
std::string CsvField(const std::string& strText) {
    if (strText.find_first_of(",\"\r\n") == std::string::npos) {
        return strText;
    }
    // Embedded quotes are doubled and the whole is wrapped, so a"b,c becomes "a""b,c".
    std::string quoted = "\"";
    for (char c : strText) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Shortest text that reads back as the same value.
template <typename Number>
std::string FormatValue(Number value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    return FormatShortest(value);
}

// The instance dataref a moving object sets to 1 while it waits for an aircraft or at a crossing, and the
// one that says what it waits for.
const char* const kWaitingDataref = "tvo/anim_obj_waiting";
const char* const kWaitingForDataref = "tvo/anim_obj_waiting_for";

// What a waiting instance waits for, as its waiting row names it: empty when it does not say.
std::string WaitingFor(const simhost::InstanceInfo& info) {
    for (std::size_t i = 0; i < info.datarefs.size() && i < info.values.size(); ++i) {
        if (info.datarefs[i] == kWaitingForDataref) {
            const int intCode = static_cast<int>(std::lround(info.values[i]));
            return intCode == 1 ? "user" : intCode == 2 ? "aircraft" : intCode == 3 ? "vehicle" : "";
        }
    }
    return "";
}

}  // namespace

bool InstanceIsWaiting(const simhost::InstanceInfo& info) {
    for (std::size_t i = 0; i < info.datarefs.size() && i < info.values.size(); ++i) {
        if (info.datarefs[i] == kWaitingDataref) {
            return info.values[i] > 0.5f;
        }
    }
    return false;
}

int InstanceWaitingFor(const simhost::InstanceInfo& info) {
    if (!InstanceIsWaiting(info)) {
        return 0;
    }
    for (std::size_t i = 0; i < info.datarefs.size() && i < info.values.size(); ++i) {
        if (info.datarefs[i] == kWaitingForDataref) {
            const long intCode = std::lround(info.values[i]);
            return intCode >= 1 && intCode <= 3 ? static_cast<int>(intCode) : 1;
        }
    }
    return 1;
}

std::string FormatTraceNumber(double dblValue, int intDecimals) {
    if (!std::isfinite(dblValue)) {
        return std::isnan(dblValue) ? "nan" : (dblValue > 0 ? "inf" : "-inf");
    }
    const std::string text = FormatFixed(dblValue, intDecimals);
    return text == "-0" || text.find_first_not_of("-0.") == std::string::npos ? text.substr(text[0] == '-')
                                                                              : text;
}

SimTrace::SimTrace(const std::string& path) : strPath(path) {
    errno = 0;
    out.open(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write trace file " + path + ": " +
                                 (errno != 0 ? std::strerror(errno) : "it cannot be created"));
    }
    out << "seconds,kind,id,object,lat,lon,alt,heading,pitch,roll,values\n";
}

void SimTrace::SampleInstances(double dblSeconds) {
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        double lat = 0.0, lon = 0.0, alt = 0.0;
        XPLMLocalToWorld(info.pose.x, info.pose.y, info.pose.z, &lat, &lon, &alt);
        std::string strPlace = ',' + std::to_string(info.id) + ',' + CsvField(info.objectPath) + ',' +
                               FormatTraceNumber(lat, 8) + ',' + FormatTraceNumber(lon, 8) + ',' +
                               FormatTraceNumber(alt, 3) + ',' + FormatTraceNumber(info.pose.heading, 3) +
                               ',' + FormatTraceNumber(info.pose.pitch, 3) + ',' +
                               FormatTraceNumber(info.pose.roll, 3);
        NameValues(dblSeconds, info);
        out << FormatTraceNumber(dblSeconds, 3) << ",instance" << strPlace;
        for (float value : info.values) {
            out << ',' << FormatValue(value);
        }
        out << '\n';
        NoteFailure();
        if (InstanceIsWaiting(info)) {
            // A moving object standing or braking for an aircraft or at a crossing: its place once more, and
            // what it waits for where the object tells it (the user's aircraft, another, a vehicle).
            out << FormatTraceNumber(dblSeconds, 3) << ",waiting" << strPlace;
            const std::string strFor = WaitingFor(info);
            if (!strFor.empty()) {
                out << ',' << strFor;
            }
            out << '\n';
        }
    }
}

// The values of an instance row are its datarefs' values; a names row before its first row says which is
// which. Handle numbers count up in creation order, so the last one named tells the new ones.
void SimTrace::NameValues(double dblSeconds, const simhost::InstanceInfo& info) {
    if (info.id <= ulLastNamedId) {
        return;
    }
    ulLastNamedId = info.id;
    if (info.datarefs.empty()) {
        return;
    }
    out << FormatTraceNumber(dblSeconds, 3) << ",names," << info.id << ',' << CsvField(info.objectPath)
        << ",,,,,,";
    for (const std::string& name : info.datarefs) {
        out << ',' << CsvField(name);
    }
    out << '\n';
}

void SimTrace::SampleDrawn(double dblSeconds) {
    const std::vector<simhost::DrawnObject> drawn = simhost::DrawnObjects();
    if (drawn.empty()) {
        return;
    }
    std::vector<simhost::HostedPluginInfo> plugins = simhost::HostedPlugins();
    for (const simhost::DrawnObject& object : drawn) {
        double lat = 0.0, lon = 0.0, alt = 0.0;
        XPLMLocalToWorld(object.pose.x, object.pose.y, object.pose.z, &lat, &lon, &alt);
        const auto plugin = static_cast<std::size_t>(object.plugin);
        const std::string signature =
            plugin >= 1 && plugin <= plugins.size() ? plugins[plugin - 1].signature : std::string();
        out << FormatTraceNumber(dblSeconds, 3) << ",drawn," << object.plugin << ','
            << CsvField(object.objectPath) << ',' << FormatTraceNumber(lat, 8) << ','
            << FormatTraceNumber(lon, 8) << ',' << FormatTraceNumber(alt, 3) << ','
            << FormatTraceNumber(object.pose.heading, 3) << ',' << FormatTraceNumber(object.pose.pitch, 3)
            << ',' << FormatTraceNumber(object.pose.roll, 3) << ',' << CsvField(signature) << '\n';
    }
}

void SimTrace::SampleDatarefs(double dblSeconds, const std::vector<std::string>& vctNames) {
    for (const std::string& name : vctNames) {
        out << FormatTraceNumber(dblSeconds, 3) << ",dataref,," << CsvField(name) << ",,,,,,,";
        if (simhost::HasDataref(name)) {
            out << FormatValue(simhost::GetDataref(name));
        }
        out << '\n';
        NoteFailure();
    }
}

// The reason of the first failed write, taken at once, before another call can change errno.
void SimTrace::NoteFailure() {
    if (!out && strError.empty()) {
        strError = errno != 0 ? std::strerror(errno) : "writing failed";
    }
}

void SimTrace::Finish() {
    errno = 0;
    out.flush();
    NoteFailure();
    if (!out) {
        throw std::runtime_error("cannot write trace file " + strPath + ": " + strError);
    }
}
