#include "simhost/preview/AptDat.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/NumParse.h"
#include "common/RegularFile.h"
#include "common/Utf8Path.h"

namespace {

constexpr int kOldestVersion = 1000;
constexpr int kNewestVersion = 1200;
constexpr std::size_t kNotesKept = 20;
// One airport's apt.dat runs to a few megabytes, even the largest; X-Plane's whole world is about 300.
constexpr std::size_t kMaxAptDatBytes = 512 * kMebibyte;
constexpr double kWidestRunway = 1000.0;  // metres; wider is a broken number, not a runway

// Row codes of the format.
constexpr int kLandAirport = 1, kSeaplaneBase = 16, kHeliport = 17;
constexpr int kLandRunway = 100, kWaterRunway = 101, kHelipad = 102;
constexpr int kPavement = 110, kLinearFeature = 120, kBoundary = 130;
constexpr int kNode = 111, kCurveNode = 112, kCloseNode = 113, kCloseCurveNode = 114, kEndNode = 115,
              kEndCurveNode = 116;
constexpr int kEndOfFile = 99;

// Fields are separated by any run of blanks.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            fields.push_back(line.substr(start, at - start));
        }
    }
    return fields;
}

bool Number(std::string_view field, double& dblValue) {
    std::size_t consumed = 0;
    try {
        dblValue = StrToDouble(field, &consumed);
    } catch (const std::exception&) {
        return false;
    }
    return consumed == field.size() && std::isfinite(dblValue);
}

bool WholeNumber(std::string_view field, int& intValue) {
    double value = 0.0;
    if (!Number(field, value) || value != std::floor(value) || std::fabs(value) > 1e6) {
        return false;
    }
    intValue = static_cast<int>(value);
    return true;
}

bool Position(std::string_view lat, std::string_view lon, AptPoint& point) {
    return Number(lat, point.dblLat) && Number(lon, point.dblLon) && std::fabs(point.dblLat) <= 90.0 &&
           std::fabs(point.dblLon) <= 180.0;
}

// The fields from first on, joined by single spaces: a name that holds blanks.
std::string Rest(const std::vector<std::string_view>& fields, std::size_t ulFirst) {
    std::string text;
    for (std::size_t i = ulFirst; i < fields.size(); ++i) {
        text += (text.empty() ? "" : " ") + std::string(fields[i]);
    }
    return text;
}

class Reader {
  public:
    explicit Reader(AptLayout& layoutIn) : layout(layoutIn) {}

    // Returns false at the end-of-file row.
    bool Row(int intLine, std::string_view line) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.empty()) {
            return true;
        }
        ++layout.intRows;
        int code = 0;
        if (!WholeNumber(fields[0], code)) {
            Skip(intLine, "'" + std::string(fields[0].substr(0, 20)) + "' is not a row code");
            return true;
        }
        if (code >= kNode && code <= kEndCurveNode) {
            NodeRow(intLine, code, fields);
            return true;
        }
        EndShape(intLine);
        switch (code) {
            case kEndOfFile:
                return false;
            case kLandAirport:
            case kSeaplaneBase:
            case kHeliport:
                AirportRow(fields);
                break;
            case kLandRunway:
                LandRunwayRow(intLine, fields);
                break;
            case kWaterRunway:
                WaterRunwayRow(intLine, fields);
                break;
            case kHelipad:
                HelipadRow(intLine, fields);
                break;
            case kPavement:
                StartShape(intLine, fields, 4, layout.vctPavements, true);
                break;
            case kLinearFeature:
                StartShape(intLine, fields, 1, layout.vctLines, false);
                break;
            case kBoundary:
                StartShape(intLine, fields, 1, layout.vctBoundaries, true);
                break;
            default:
                break;  // valid rows the map does not show: signs, frequencies, taxi routes, ...
        }
        return true;
    }

    void Finish(int intLine) { EndShape(intLine); }

  private:
    void Skip(int intLine, const std::string& strReason) {
        ++layout.intSkipped;
        if (layout.vctNotes.size() < kNotesKept) {
            layout.vctNotes.push_back("line " + std::to_string(intLine) + ": " + strReason);
        }
    }

    void AirportRow(const std::vector<std::string_view>& fields) {
        // 1 elevation deprecated deprecated ICAO name...
        layout.vctAirports.push_back(fields.size() >= 5 ? Rest(fields, 4) : Rest(fields, 1));
    }

    void LandRunwayRow(int intLine, const std::vector<std::string_view>& fields) {
        // 100 width surface shoulder smoothness centre-lights edge-lights signs, then nine fields per end:
        // number lat lon displaced-threshold blast-pad markings approach-lights touchdown-lights REIL.
        AptRunway runway;
        if (fields.size() < 26 || !Number(fields[1], runway.dblWidth) ||
            !Position(fields[9], fields[10], runway.end1) || !Position(fields[18], fields[19], runway.end2)) {
            Skip(intLine,
                 "a land runway (100) needs 26 fields: width, and number, latitude and longitude at "
                 "fields 9-11 and 18-20");
            return;
        }
        if (!(runway.dblWidth > 0.0) || runway.dblWidth > kWidestRunway) {
            Skip(intLine, "a land runway (100) with a width of " + std::string(fields[1]) + " m");
            return;
        }
        runway.strEnd1 = std::string(fields[8]);
        runway.strEnd2 = std::string(fields[17]);
        layout.vctRunways.push_back(std::move(runway));
    }

    void WaterRunwayRow(int intLine, const std::vector<std::string_view>& fields) {
        // 101 width buoys, then number lat lon for each end.
        AptRunway runway;
        if (fields.size() < 9 || !Number(fields[1], runway.dblWidth) ||
            !Position(fields[4], fields[5], runway.end1) || !Position(fields[7], fields[8], runway.end2) ||
            !(runway.dblWidth > 0.0) || runway.dblWidth > kWidestRunway) {
            Skip(intLine,
                 "a water runway (101) needs width, buoys and number, latitude, longitude for each end");
            return;
        }
        runway.strEnd1 = std::string(fields[3]);
        runway.strEnd2 = std::string(fields[6]);
        layout.vctWaterRunways.push_back(std::move(runway));
    }

    void HelipadRow(int intLine, const std::vector<std::string_view>& fields) {
        // 102 designator lat lon orientation length width surface markings shoulder smoothness lighting.
        AptHelipad pad;
        if (fields.size() < 12 || !Position(fields[2], fields[3], pad.at) ||
            !Number(fields[4], pad.dblHeading) || !Number(fields[5], pad.dblLength) ||
            !Number(fields[6], pad.dblWidth) || !(pad.dblLength > 0.0) || !(pad.dblWidth > 0.0) ||
            pad.dblLength > kWidestRunway || pad.dblWidth > kWidestRunway) {
            Skip(intLine,
                 "a helipad (102) needs 12 fields: designator, latitude, longitude, orientation, length "
                 "and width first");
            return;
        }
        pad.strName = std::string(fields[1]);
        layout.vctHelipads.push_back(std::move(pad));
    }

    void StartShape(int intLine, const std::vector<std::string_view>& fields, std::size_t ulNameAt,
                    std::vector<AptShape>& shapes, bool bClosedOnly) {
        // 110 surface smoothness texture-heading name...; 120 name...; 130 name...
        if (fields.size() < ulNameAt) {
            Skip(intLine, "a pavement (110) needs surface, smoothness and texture heading");
            return;
        }
        shapes.push_back(AptShape{Rest(fields, ulNameAt), {}});
        ptrShape = &shapes;
        bRingsOnly = bClosedOnly;
        intShapeLine = intLine;
    }

    void NodeRow(int intLine, int intCode, const std::vector<std::string_view>& fields) {
        const bool bCurve = intCode == kCurveNode || intCode == kCloseCurveNode || intCode == kEndCurveNode;
        AptNode node;
        node.bCurve = bCurve;
        if (ptrShape == nullptr) {
            Skip(intLine, "a node (" + std::to_string(intCode) + ") outside a pavement, line or boundary");
            return;
        }
        if (fields.size() < (bCurve ? 5u : 3u) || !Position(fields[1], fields[2], node.at) ||
            (bCurve && !Position(fields[3], fields[4], node.control))) {
            Skip(intLine, std::string("a node (") + std::to_string(intCode) +
                              ") needs latitude and longitude" +
                              (bCurve ? " of the node and of its control point" : ""));
            return;
        }
        path.vctNodes.push_back(node);
        if (intCode == kCloseNode || intCode == kCloseCurveNode) {
            path.bClosed = true;
            EndPath(intLine);
        } else if (intCode == kEndNode || intCode == kEndCurveNode) {
            if (bRingsOnly) {
                // An outline that the author ended instead of closing: drawn closed, as a ring must be.
                Skip(intLine, "a pavement or boundary ring ends with " + std::to_string(intCode) +
                                  " instead of closing with 113 or 114; drawn closed");
                path.bClosed = true;
            }
            EndPath(intLine);
        }
    }

    void EndPath(int intLine) {
        const std::size_t ulLeast = path.bClosed ? 3 : 2;
        if (path.vctNodes.size() < ulLeast) {
            Skip(intLine, "a " + std::string(path.bClosed ? "ring" : "line") + " of " +
                              std::to_string(path.vctNodes.size()) + " node(s) is not drawn");
        } else {
            ptrShape->back().vctPaths.push_back(std::move(path));
        }
        path = AptPath();
    }

    // Another row ends the shape; nodes left over belong to a path that was never ended.
    void EndShape(int intLine) {
        if (ptrShape == nullptr) {
            return;
        }
        if (!path.vctNodes.empty()) {
            Skip(intLine, "the shape that starts at line " + std::to_string(intShapeLine) +
                              " has a path without its last node (113-116); " +
                              std::to_string(path.vctNodes.size()) + " node(s) not drawn");
            path = AptPath();
        }
        if (ptrShape->back().vctPaths.empty()) {
            ptrShape->pop_back();
        }
        ptrShape = nullptr;
    }

    AptLayout& layout;
    std::vector<AptShape>* ptrShape = nullptr;  // the list whose last shape takes the nodes
    bool bRingsOnly = false;
    int intShapeLine = 0;
    AptPath path;
};

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// The two header lines: "I" or "A", then the version number and the data's own copyright text.
std::string HeaderProblem(std::string_view first, std::string_view second, int& intVersion) {
    if (first.substr(0, 3) == "\xEF\xBB\xBF") {
        first.remove_prefix(3);
    }
    const std::vector<std::string_view> origin = Fields(first);
    if (origin.empty() || (origin[0] != "I" && origin[0] != "A")) {
        return "line 1: not an apt.dat file (it starts with I or A)";
    }
    const std::vector<std::string_view> version = Fields(second);
    if (version.empty() || !WholeNumber(version[0], intVersion)) {
        return "line 2: no version number";
    }
    return "";
}

}  // namespace

bool AptLayout::Empty() const {
    return vctRunways.empty() && vctWaterRunways.empty() && vctHelipads.empty() && vctPavements.empty() &&
           vctLines.empty() && vctBoundaries.empty();
}

AptLayout AptDatReader::ReadFile(const std::string& strPath) {
    const RegularFile file = ReadRegularFile(PathFromUtf8(strPath), kMaxAptDatBytes);
    if (!file.bOk) {
        AptLayout layout;
        // The page says only that: the reason a file is missing is plain to the author.
        layout.strError =
            file.strError.rfind("cannot be opened", 0) == 0 ? "cannot be opened" : file.strError;
        return layout;
    }
    return ReadText(file.strText);
}

AptLayout AptDatReader::ReadText(const std::string& strText) {
    AptLayout layout;
    std::string_view text(strText);
    std::vector<std::string_view> header;
    std::size_t at = 0;
    auto nextLine = [&text, &at]() {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = WithoutLineEnd(text.substr(at, end - at));
        at = end + 1;
        return line;
    };
    const std::string_view first = at < text.size() ? nextLine() : std::string_view();
    const std::string_view second = at < text.size() ? nextLine() : std::string_view();
    int version = 0;
    layout.strError = HeaderProblem(first, second, version);
    if (!layout.strError.empty()) {
        return layout;
    }
    if (version < kOldestVersion || version > kNewestVersion) {
        layout.vctNotes.push_back("line 2: version " + std::to_string(version) + ", read as " +
                                  std::to_string(kOldestVersion) + " to " + std::to_string(kNewestVersion));
    }
    Reader reader(layout);
    int intLine = 2;
    while (at < text.size()) {
        if (!reader.Row(++intLine, nextLine())) {
            break;
        }
    }
    reader.Finish(intLine);
    return layout;
}
