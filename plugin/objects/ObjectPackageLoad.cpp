// The Objects.tvo reader: turns the file's static objects and route definitions into the package model.
//
// One command per line, fields separated by commas; a command is recognised only with its exact field
// count. Per-waypoint lines attach to the next WP line; a route definition ends at the next route or OBJECT
// line, or at the end of the file. A malformed number stops reading with an error that names the file, the
// line, the command and the field. With a diagnostics sink the reader goes on instead, and also reports
// what the plugin passes over in silence (unknown commands, wrong field counts, commands outside a route,
// short routes, branches to routes that do not exist).
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anim/Geometry.h"
#include "anim/TVOGenericError.h"
#include "common/Logging.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "objects/RouteExits.h"

namespace {

// The fields of one line, as views into the line's text.
using Fields = std::vector<std::string_view>;

const char* const kSkipRouteMessage = "Last route did not have at least 2 waypoints!!! Skipping.\n";
// Train-car spacings in seconds become metres at the first waypoint's speed (km/h to m/s).
constexpr double kKmhToMs = 0.2777777777777778;

// The route being defined.
struct RouteDraft {
    bool bTrain = false;
    bool bOneWay = false;
    std::string strObjPath;
    float fltMinSpawn = 0.0f;  // seconds
    float fltMaxSpawn = 0.0f;
    float fltAltHint = -600.0f;   // metres
    float fltMinSpacing = -1.0f;  // metres
    std::string strSpawnFactor;
    std::vector<std::string> vctCarPaths;
    std::vector<std::string> vctCarSpacings;  // as written: seconds, or metres with a trailing 'm'/'M'
    std::vector<int> vctCarLines;             // the TRAINCAR line of each spacing, for its error
    std::vector<double> vctLats;
    std::vector<double> vctLons;
    std::vector<int> vctWaypointLines;  // the WP line of each waypoint, for the long-leg message
    std::vector<ParamGeneral> vctGenerals;
    std::vector<std::vector<ParamDrefOp>> vctOps;
    std::vector<ParamBranch> vctBranches;
    ParamGeneral pendingGeneral;
    std::vector<ParamDrefOp> vctPendingOps;
    ParamBranch pendingBranch;
    bool bRouteOpen = false;
    // Where things were written, for the diagnostics mode only.
    int intRouteLine = 0;    // the route line
    int intPendingLine = 0;  // the first per-waypoint line waiting for the next WP; 0 when none
    std::string strPendingCommand;
};

// A branch as written, checked against the routes once the whole file is read.
struct BranchUse {
    int intLine;
    std::string strCommand;
    int intRoute;
};

class ObjectsFileReader {
  public:
    ObjectsFileReader(ObjectPackage& package, bool bDebug, const std::string& strFile,
                      DiagnosticSink* ptrSink)
        : package(package),
          bDebug(bDebug),
          strFile(strFile),
          ptrSink(ptrSink),
          ulFirstRoute(package.vctRoutes.size()) {}

    void ProcessLine(const Fields& vctF, int intLineNumber);
    void EndOfFile();

  private:
    void ProcessFields(const Fields& vctF);
    LinePlace Place(const Fields& vctF) const { return {strFile, intLine, vctF[0]}; }
    // The diagnostics mode's own checks; none of them changes what is read.
    void CheckUnhandled(const Fields& vctF) const;
    void CheckSettingBeforeRoute();
    void CheckContext(const Fields& vctF) const;
    std::string OutsideRouteCause() const;
    int TellWaypointsWithoutRoute();
    void NotePending(const Fields& vctF);
    void CheckRouteEnd() const;
    void CheckBranches() const;
    void RefuseMissingBranchRoutes() const;
    void CheckHighwayExits() const;
    void RunGuarded(void (ObjectsFileReader::*finish)());
    std::string LongLegText() const;
    void EndRoute();
    void FinishRoute();
    void FinishTrain();
    void ClearDraft(bool bClearCars);
    bool ApplyCommand(const Fields& vctF);
    bool ApplyRouteCommand(const Fields& vctF);
    bool ApplyWaypointCommand(const Fields& vctF);
    bool ApplyDrefCommand(const Fields& vctF);
    void AddObject(const Fields& vctF);
    void DescribeObject(const Fields& vctF, const std::string& strPath) const;
    void AddWaypoint(const Fields& vctF);
    void OpenRoute() {
        draft.bRouteOpen = true;
        draft.intRouteLine = intLine;
    }
    void NotePath(const std::string& strPath) const {
        package.mapObjectLines.emplace(strPath, intLine);  // the first line naming it stays
        if (ptrSink != nullptr) {
            ptrSink->NoteObjectPath(strFile, intLine, strPath);
        }
    }
    // The dataref names a line reads and writes, for the checks lint makes of every operand; literals and
    // "NULL" (no dataref) name none.
    void NoteOperand(std::string_view strOperand) const {
        if (ptrSink != nullptr && !strOperand.empty() && strOperand != "NULL" &&
            !IsOperandLiteral(std::string(strOperand))) {
            ptrSink->NoteDatarefOperand(strFile, intLine, std::string(strOperand));
        }
    }
    // A dataref written is read back by the same name: it must exist to take the value.
    void NoteTarget(std::string_view strName) const {
        if (ptrSink != nullptr && !strName.empty() && strName != "NULL") {
            ptrSink->NoteDatarefTarget(strFile, intLine, std::string(strName));
            NoteOperand(strName);
        }
    }
    void NoteBranch(std::string_view strCommand, int intRoute) {
        if (ptrSink != nullptr) {
            vctBranchUses.push_back({intLine, std::string(strCommand), intRoute});
        }
    }
    // Each command read is echoed to the verbose log, and described to the debug log; both messages are
    // built only when someone reads them.
    void Echo(const Fields& vctF) const {
        if (Logger.HasSinks(LogLevel::kVerbose)) {
            Logger.Verbose(JoinFields(vctF, ','));
        }
    }
    void Describe(std::initializer_list<std::string_view> parts) const {
        if (bDebug) {
            Logger.Info(ConcatText(parts));
        }
    }

    ObjectPackage& package;
    bool bDebug;
    const std::string& strFile;
    DiagnosticSink* ptrSink;
    std::size_t ulFirstRoute;  // the first route this file adds; those before came from elsewhere
    int intLine = 0;
    RouteDraft draft;
    std::vector<BranchUse> vctBranchUses;
    int intSettingLine = 0;  // the MINSPACING or SPAWNFACTOR line just read; 0 when the last was another
    std::string strSettingCommand;
    // The last route line, when its field count made it one the plugin does not read: the lines after it
    // belong to no route line. 0 when the last route or OBJECT line was read.
    int intBrokenRouteLine = 0;
    std::string strBrokenRouteCommand;
    std::size_t ulBrokenRouteFields = 0;
    IgnoredLines ignored;  // for the plugin's log
};

bool IsRouteEndKeyword(std::string_view strKeyword) {
    return strKeyword == "HIGHWAY" || strKeyword == "LOOP" || strKeyword == "TRAIN" || strKeyword == "OBJECT";
}

// A target of exactly "1" to "10" names a moving object's own value slot (0-based result); anything else
// (also "01" or "11") is a dataref name: -1.
int ObjValueSlot(std::string_view strTarget) {
    static const char* const kSlots[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (int i = 0; i < 10; ++i) {
        if (strTarget == kSlots[i]) {
            return i;
        }
    }
    return -1;
}

// A car spacing as written, in metres: "60m" is metres, "3" is seconds at the given speed (km/h).
double CarSpacingMetres(const LinePlace& place, const std::string& strSpacing, float fltFirstSpeedKmh) {
    char chrLast = strSpacing.back();
    if (chrLast == 'm' || chrLast == 'M') {
        return ReadDoubleField(place, strSpacing.substr(0, strSpacing.size() - 1), "car spacing in metres");
    }
    const double dblMetres = ReadDoubleField(place, strSpacing, "car spacing in seconds") *
                             static_cast<double>(fltFirstSpeedKmh) * kKmhToMs;
    // Seconds near the top of the range at the first waypoint's speed: no distance a car can keep.
    if (!std::isfinite(dblMetres)) {
        throw PlacedOutOfRange(place.strFile, place.intLine,
                               "TRAINCAR: car spacing " + QuoteField(strSpacing) +
                                   " seconds at the first waypoint's speed is out of range for a distance");
    }
    return dblMetres;
}

// The field counts (keyword included) with which each command is recognised, for the diagnostics mode.
const char* ExpectedFieldCounts(std::string_view strKeyword) {
    static const std::pair<const char*, const char*> kCounts[] = {
        {"OBJECT", "4, 7, 9 or 10"},
        {"HIGHWAY", "4 or more"},
        {"LOOP", "2"},
        {"TRAIN", "2"},
        {"TRAINCAR", "3"},
        {"MINSPACING", "2"},
        {"SPAWNFACTOR", "2"},
        {"WP", "4"},
        {"WAIT", "2"},
        {"REVERSE", "1 or 2"},
        {"GONDOLASTART", "1 or 2"},
        {"GONDOLAEND", "1 or 2"},
        {"PITCHLESSSTART", "1 or 2"},
        {"PITCHLESSEND", "1 or 2"},
        {"DREFOP", "7 or 9"},
        {"DREFSET", "4 or 5"},
        {"DREFWAIT", "4"},
        {"DREFCYCLE", "4"},
        {"BRANCH", "3"},
        {"BRANCHIF", "5"},
    };
    for (const auto& entry : kCounts) {
        if (strKeyword == entry.first) {
            return entry.second;
        }
    }
    return nullptr;
}

bool IsPerWaypointKeyword(std::string_view strKeyword) {
    return strKeyword == "WAIT" || strKeyword == "REVERSE" || strKeyword == "DREFOP" ||
           strKeyword == "DREFSET" || strKeyword == "DREFWAIT" || strKeyword == "DREFCYCLE" ||
           strKeyword == "BRANCH" || strKeyword == "BRANCHIF";
}

void ObjectsFileReader::ProcessLine(const Fields& vctF, int intLineNumber) {
    intLine = intLineNumber;
    if (ptrSink == nullptr) {
        ProcessFields(vctF);
        return;
    }
    // Diagnostics mode: a line that cannot be read is reported and passed over, and reading goes on.
    CheckContext(vctF);
    try {
        ProcessFields(vctF);
    } catch (const PlacedError& error) {
        ptrSink->Report(error.AsDiagnostic());
    }
}

void ObjectsFileReader::ProcessFields(const Fields& vctF) {
    const std::string_view strKeyword = vctF[0];
    bool bHandled = false;
    bool bRouteSetting = false;  // MINSPACING or SPAWNFACTOR, read without ApplyCommand
    if (IsRouteEndKeyword(strKeyword)) {
        if (ptrSink != nullptr) {
            CheckSettingBeforeRoute();
        }
        EndRoute();
        intBrokenRouteLine = 0;
        bHandled = true;
    }
    if (strKeyword == "MINSPACING" && vctF.size() == 2) {
        bRouteSetting = true;
        Describe({"Minimum Spacing Value (meters): ", vctF[1], "\n"});
        draft.fltMinSpacing = ReadFloatField(Place(vctF), vctF[1], "minimum spacing");
        package.bSpacingEnabled = true;
        bHandled = true;
    }
    if (strKeyword == "SPAWNFACTOR" && vctF.size() == 2) {
        bRouteSetting = true;
        Describe({"Spawn Time Multiplier Dataref: ", vctF[1], "\n"});
        draft.strSpawnFactor = std::string(vctF[1]);
        NoteOperand(vctF[1]);
        bHandled = true;
    }
    if (ptrSink != nullptr && strKeyword[0] != '#') {
        // A route setting is remembered until the next command, to see whether a route line follows it.
        intSettingLine = bRouteSetting ? intLine : 0;
        strSettingCommand = std::string(strKeyword);
    }
    if (ApplyCommand(vctF)) {
        if (ptrSink != nullptr) {
            NotePending(vctF);
        }
        return;
    }
    if (IsRouteEndKeyword(strKeyword) && strKeyword != "OBJECT") {
        intBrokenRouteLine = intLine;
        strBrokenRouteCommand = std::string(strKeyword);
        ulBrokenRouteFields = vctF.size();
    }
    if (strKeyword[0] == '#') {
        if (bDebug) {
            std::string strText = JoinFields(vctF, ',');
            Logger.Info("Comment: " + (strText.size() < 3 ? std::string() : strText.substr(2)) + "\n");
        }
        return;
    }
    if (bDebug && !bHandled) {
        Logger.Info(ConcatText({"Unknown command encountered, skipping. Command is ", strKeyword, " with ",
                                std::to_string(vctF.size()),
                                " args (including itself). Perhaps you have an extra comma???\n"}));
    }
    // A route line with a field count the plugin does not read also ends the route before it, but adds
    // nothing: in silence, for the plugin.
    if (!bRouteSetting && (!bHandled || IsRouteEndKeyword(strKeyword))) {
        if (ptrSink != nullptr) {
            CheckUnhandled(vctF);
        } else {
            ignored.Add(intLine);
        }
    }
}

// MINSPACING and SPAWNFACTOR belong to the route being defined; written just before a route line they
// still go to the route before it.
void ObjectsFileReader::CheckSettingBeforeRoute() {
    if (intSettingLine != 0 && draft.bRouteOpen) {
        ptrSink->Warning(strFile, intSettingLine,
                         strSettingCommand + ": applies to the route before it (line " +
                             std::to_string(draft.intRouteLine) +
                             "), not to the route on the next line; write it after that route's line");
    }
    intSettingLine = 0;
}

// What an author most often meant by a line with too many or too few fields.
static std::string FieldCountHint(const Fields& vctF, std::size_t ulExpectedAtLeast) {
    for (const std::string_view& field : vctF) {
        if (field.find('\t') != std::string_view::npos) {
            return " (a tab is not a field separator: use a comma)";
        }
    }
    auto digits = [](std::string_view strField) {
        std::size_t first = !strField.empty() && strField[0] == '-' ? 1 : 0;
        return strField.size() > first &&
               strField.find_first_not_of("0123456789", first) == std::string_view::npos;
    };
    if (vctF.size() > ulExpectedAtLeast) {
        for (std::size_t i = 1; i + 1 < vctF.size(); ++i) {
            if (digits(vctF[i]) && digits(vctF[i + 1])) {
                return ConcatText({" (comma used as decimal point? '", vctF[i], ",", vctF[i + 1],
                                   "' would be ", vctF[i], ".", vctF[i + 1], ")"});
            }
        }
    }
    return "";
}

// An unknown keyword, or a known one with a field count that makes the plugin pass the line over.
void ObjectsFileReader::CheckUnhandled(const Fields& vctF) const {
    const char* chrCounts = ExpectedFieldCounts(vctF[0]);
    if (chrCounts == nullptr) {
        ptrSink->Error(strFile, intLine, "unknown command " + QuoteField(vctF[0]) + "; the line is ignored");
        return;
    }
    ptrSink->Error(strFile, intLine,
                   ConcatText({vctF[0], ": takes ", chrCounts, " fields (the keyword included), found ",
                               std::to_string(vctF.size()), "; the line is ignored",
                               FieldCountHint(vctF, static_cast<std::size_t>(chrCounts[0] - '0'))}));
}

// Commands that belong to a route (or a train) but stand where none is being defined.
void ObjectsFileReader::CheckContext(const Fields& vctF) const {
    const std::string_view k = vctF[0];
    const bool bRouteCommand = k == "WP" || k == "MINSPACING" || k == "SPAWNFACTOR" || k == "TRAINCAR" ||
                               k == "GONDOLASTART" || k == "GONDOLAEND" || k == "PITCHLESSSTART" ||
                               k == "PITCHLESSEND" || IsPerWaypointKeyword(k);
    if (!bRouteCommand) {
        return;
    }
    if (!draft.bRouteOpen) {
        ptrSink->Error(strFile, intLine, ConcatText({k, ": outside a route", OutsideRouteCause()}));
    } else if (k == "TRAINCAR" && !draft.bTrain) {
        ptrSink->Error(strFile, intLine,
                       "TRAINCAR: outside a train (the route being defined is not a TRAIN)");
    }
}

// Why no route is being defined at this line: the route line before it is one the plugin does not read, or
// there is none.
std::string ObjectsFileReader::OutsideRouteCause() const {
    if (intBrokenRouteLine == 0) {
        return " (no HIGHWAY, LOOP or TRAIN line before it)";
    }
    return ": it follows the " + strBrokenRouteCommand + " line at " +
           Utf8FromPath(PathFromUtf8(strFile).filename()) + ":" + std::to_string(intBrokenRouteLine) +
           ", which is ignored (it takes " + ExpectedFieldCounts(strBrokenRouteCommand) + " fields, found " +
           std::to_string(ulBrokenRouteFields) + ")";
}

// Waypoints that no route line opened still make a route: a loop of the object named last (the route line
// before them). Their line for the messages is the broken route line, or else their first waypoint; the
// plugin's log says what became of them, since nothing else would.
int ObjectsFileReader::TellWaypointsWithoutRoute() {
    const int intFirst = draft.vctWaypointLines.front();
    const int intPlace = intBrokenRouteLine != 0 ? intBrokenRouteLine : intFirst;
    package.mapObjectLines.emplace(draft.strObjPath, intPlace);
    if (ptrSink != nullptr) {
        return intPlace;  // lint names each of those lines
    }
    const std::string strLines =
        "lines " + std::to_string(intFirst) + " to " + std::to_string(draft.vctWaypointLines.back());
    const std::string strObject = draft.strObjPath.empty()
                                      ? std::string("no object, so nothing is drawn")
                                      : "the object '" + draft.strObjPath + "' of the route before";
    if (intBrokenRouteLine != 0) {
        Logger.Warning(PlaceText(strFile, intPlace,
                                 strBrokenRouteCommand + ": the line is ignored (it takes " +
                                     ExpectedFieldCounts(strBrokenRouteCommand) + " fields, found " +
                                     std::to_string(ulBrokenRouteFields) + "), and the waypoints after it (" +
                                     strLines + ") belong to no route line: they run as a loop of " +
                                     strObject));
    } else {
        Logger.Warning(PlaceText(strFile, intPlace,
                                 "WP: outside a route (no HIGHWAY, LOOP or TRAIN line before it): the "
                                 "waypoints of " +
                                     strLines + " run as a loop of " + strObject));
    }
    return intPlace;
}

// Remembers the first per-waypoint line that waits for the next WP, and every branch with its line.
void ObjectsFileReader::NotePending(const Fields& vctF) {
    const std::string_view k = vctF[0];
    if (k == "WP") {
        draft.intPendingLine = 0;
        return;
    }
    if (!IsPerWaypointKeyword(k)) {
        return;
    }
    if (draft.intPendingLine == 0) {
        draft.intPendingLine = intLine;
        draft.strPendingCommand = std::string(k);
    }
}

// At the end of a route: too few waypoints, or settings written after its last waypoint.
void ObjectsFileReader::CheckRouteEnd() const {
    if (!draft.bRouteOpen) {
        return;  // waypoints outside a route were reported line by line
    }
    if (draft.vctLats.size() < 2) {
        ptrSink->Error(strFile, draft.intRouteLine,
                       "route has " + std::to_string(draft.vctLats.size()) +
                           " waypoint(s); a route needs at least 2 and is skipped");
    }
    if (draft.intPendingLine != 0) {
        ptrSink->Warning(
            strFile, draft.intPendingLine,
            draft.strPendingCommand + ": after the last waypoint of the route; it applies to nothing");
    }
}

void ObjectsFileReader::CheckBranches() const {
    const std::size_t ulRoutes = package.vctRoutes.size();
    for (const BranchUse& use : vctBranchUses) {
        if (use.intRoute < 0 || static_cast<std::size_t>(use.intRoute) >= ulRoutes) {
            ptrSink->Error(strFile, use.intLine,
                           use.strCommand + ": route index " + std::to_string(use.intRoute) +
                               " does not exist (the package has " + std::to_string(ulRoutes) +
                               " route(s), numbered from 0)");
        }
    }
}

// A branch that reached a waypoint of a route read here must lead to a route that exists: found only when
// an object took it, it would stop the package at run time with no line to blame.
void ObjectsFileReader::RefuseMissingBranchRoutes() const {
    const std::size_t ulRoutes = package.vctRoutes.size();
    for (std::size_t r = ulFirstRoute; r < ulRoutes; ++r) {
        for (const AnimLeg& leg : package.vctRoutes[r].vctLegs) {
            const int intRoute = leg.branch.intRoute;
            if (intRoute == -1 || (intRoute >= 0 && static_cast<std::size_t>(intRoute) < ulRoutes)) {
                continue;
            }
            throw PlacedOutOfRange(strFile, leg.branch.intLine,
                                   "the branch's route index " + std::to_string(intRoute) +
                                       " does not exist (the package has " + std::to_string(ulRoutes) +
                                       " route(s), numbered from 0)");
        }
    }
}

// A highway whose objects can be caught where nothing ends them: said at its line, to lint as an error and
// to the plugin's log as a warning (the package still loads; its spawning is held at the limit).
void ObjectsFileReader::CheckHighwayExits() const {
    for (const TrappingHighway& found : FindTrappingHighways(package)) {
        if (found.ulRoute < ulFirstRoute) {
            continue;
        }
        const std::string strWhy =
            "HIGHWAY: its objects can reach route " + std::to_string(found.ulTrapRoute) +
            " (numbered from 0) and never come to the end of a highway from there, so each one spawned stays "
            "and they pile up; give the branch cycle an exit (a branch with a chance below 1, or a highway "
            "end)";
        const int intRouteLine = package.vctRoutes[found.ulRoute].intLine;
        if (ptrSink != nullptr) {
            ptrSink->Error(strFile, intRouteLine, strWhy);
        } else {
            Logger.Warning(PlaceText(strFile, intRouteLine, strWhy));
        }
    }
}

// Finishing a route can fail on a leg that is too long; in the diagnostics mode that is reported at the
// route's line and reading goes on.
void ObjectsFileReader::RunGuarded(void (ObjectsFileReader::*finish)()) {
    const int intRouteLine = draft.intRouteLine;
    const std::string strLeg = LongLegText();  // before finishing, which empties the draft
    if (ptrSink == nullptr) {
        try {
            (this->*finish)();
        } catch (const TVOGenericError&) {
            // The leg logged what went wrong; this says where, before the error ends the package's reading.
            Logger.Error(PlaceText(strFile, intRouteLine,
                                   "the route of this line has a leg over 100,000 meters length: " + strLeg));
            throw;
        }
        return;
    }
    try {
        (this->*finish)();
    } catch (const PlacedError& error) {
        ptrSink->Report(error.AsDiagnostic());
        ClearDraft(true);
    } catch (const TVOGenericError&) {
        ptrSink->Error(strFile, intRouteLine,
                       "route has a leg longer than the plugin accepts (100 km): " + strLeg);
        ClearDraft(true);
    }
}

// The first leg of the draft route over the length a leg may have, by the lines of its two waypoints; the
// leg back from the last waypoint to the first closes a round route.
std::string ObjectsFileReader::LongLegText() const {
    constexpr double kMaxLegLength = 100000.0;  // metres, as the legs are built
    const std::size_t ulCount = draft.vctLats.size();
    for (std::size_t i = 0; i < ulCount; ++i) {
        const std::size_t j = (i + 1) % ulCount;
        if (j == 0 && draft.bOneWay) {
            break;
        }
        // A leg spanning less than 0.89 degrees of latitude and longitude together is shorter than 99 km:
        // only the rare others need the great-circle distance, so reading stays as fast as it was.
        const double dblDeltaLat = draft.vctLats[j] - draft.vctLats[i];
        const double dblDeltaLon = draft.vctLons[j] - draft.vctLons[i];
        if (std::fabs(dblDeltaLat) + std::fabs(dblDeltaLon) < 0.89) {
            continue;
        }
        const double dblMetres =
            GetWorldDistance(draft.vctLats[i], draft.vctLons[i], draft.vctLats[j], draft.vctLons[j]);
        if (dblMetres > kMaxLegLength) {
            return "from the waypoint of line " + std::to_string(draft.vctWaypointLines[i]) +
                   " to the waypoint of line " + std::to_string(draft.vctWaypointLines[j]) + ", " +
                   std::to_string(static_cast<long long>(dblMetres / 1000.0)) + " km";
        }
    }
    return "between two of its waypoints";
}

bool ObjectsFileReader::ApplyCommand(const Fields& vctF) {
    return ApplyRouteCommand(vctF) || ApplyWaypointCommand(vctF) || ApplyDrefCommand(vctF);
}

// OBJECT and the lines that open a route or set up its cars.
bool ObjectsFileReader::ApplyRouteCommand(const Fields& vctF) {
    const std::string_view k = vctF[0];
    std::size_t n = vctF.size();
    if (k == "OBJECT" && (n == 4 || n == 7 || n == 9 || n == 10)) {
        Echo(vctF);
        AddObject(vctF);
        return true;
    }
    if (k == "HIGHWAY" && n >= 4) {
        Echo(vctF);
        std::string strPath = TrimWhitespace(vctF[1]);
        Describe({"Animation Highway Library Path: ", strPath, " Min spawn time (seconds): ", vctF[2],
                  " Max spawn time (seconds): ", vctF[3], n >= 5 ? " Initial Alt: " : "",
                  n >= 5 ? vctF[4] : "", "\n"});
        OpenRoute();
        float fltMin = ReadFloatField(Place(vctF), vctF[2], "minimum spawn time");
        float fltMax = ReadFloatField(Place(vctF), vctF[3], "maximum spawn time");
        float fltAltHint = n >= 5 ? ReadFloatField(Place(vctF), vctF[4], "altitude hint") : draft.fltAltHint;
        // A highway that never spawns by the timer (the generator writes 'NULL' for its object) draws
        // nothing of its own: only the objects that branch into it travel it.
        package.mapObjectLines.emplace(strPath, intLine);
        if (ptrSink != nullptr && fltMin >= 0.0f) {
            ptrSink->NoteObjectPath(strFile, intLine, strPath);
            if (fltMin > fltMax) {
                ptrSink->Warning(strFile, intLine,
                                 ConcatText({"HIGHWAY: the minimum spawn time ", vctF[2],
                                             " is above the maximum ", vctF[3], "; swapped?"}));
            }
        }
        draft.strObjPath = strPath;
        // Equal times mean a fixed interval: no maximum.
        draft.fltMinSpawn = fltMin;
        draft.fltMaxSpawn = fltMin == fltMax ? -1.0f : fltMax;
        draft.fltAltHint = fltAltHint;
        draft.bOneWay = true;
        return true;
    }
    if (k == "LOOP" && n == 2) {
        Echo(vctF);
        draft.strObjPath = TrimWhitespace(vctF[1]);
        Describe({"Loop Route Library Path: ", draft.strObjPath, "\n"});
        NotePath(draft.strObjPath);
        draft.bOneWay = false;
        OpenRoute();
        return true;
    }
    if (k == "TRAIN" && n == 2) {
        Echo(vctF);
        draft.strObjPath = TrimWhitespace(vctF[1]);
        Describe({"Train Lead Car Library Path: ", draft.strObjPath, "\n"});
        NotePath(draft.strObjPath);
        draft.bTrain = true;
        OpenRoute();
        return true;
    }
    if (k == "TRAINCAR" && n == 3) {
        Echo(vctF);
        std::string strPath = TrimWhitespace(vctF[1]);
        Describe({"Train Car Car Library Path: ", strPath, " Spawn Delay: ", vctF[2], "\n"});
        NotePath(strPath);
        draft.vctCarPaths.push_back(strPath);
        draft.vctCarSpacings.emplace_back(vctF[2]);
        draft.vctCarLines.push_back(intLine);
        return true;
    }
    return false;
}

// WP and the general per-waypoint settings.
bool ObjectsFileReader::ApplyWaypointCommand(const Fields& vctF) {
    const std::string_view k = vctF[0];
    std::size_t n = vctF.size();
    if (k == "WP" && n == 4) {
        Echo(vctF);
        Describe({"Waypoint Lat: ", vctF[1], " Lon: ", vctF[2], " Speed: ", vctF[3], "\n"});
        AddWaypoint(vctF);
        return true;
    }
    if (k == "WAIT" && n == 2) {
        Echo(vctF);
        Describe({"Wait Wait time (seconds): ", vctF[1], "\n"});
        draft.pendingGeneral.fltWaitTime = ReadFloatField(Place(vctF), vctF[1], "wait time");
        return true;
    }
    if (k == "REVERSE" && (n == 1 || n == 2)) {
        Echo(vctF);
        Describe({"Reverse Next Leg Will Be Reversed\n"});
        draft.pendingGeneral.bReverse = true;
        return true;
    }
    // The mode switches are not echoed.
    if (k == "GONDOLASTART" && (n == 1 || n == 2)) {
        Describe(
            {"GondolaStart all waypoints in this route until GondolaEnd is reached will be in gondola "
             "mode\n"});
        draft.pendingGeneral.bGondola = true;
        return true;
    }
    if (k == "GONDOLAEND" && (n == 1 || n == 2)) {
        Describe({"GondolaEnd waypoints will no longer be in gondola mode\n"});
        draft.pendingGeneral.bGondola = false;
        return true;
    }
    if (k == "PITCHLESSSTART" && (n == 1 || n == 2)) {
        Describe(
            {"PitchlessStart all waypoints in this route until PitchlessEnd is reached will be in pitchless "
             "mode\n"});
        draft.pendingGeneral.bPitchless = true;
        return true;
    }
    if (k == "PITCHLESSEND" && (n == 1 || n == 2)) {
        Describe({"PitchlessEnd waypoints will no longer be in pitchless mode\n"});
        draft.pendingGeneral.bPitchless = false;
        return true;
    }
    return false;
}

// The dataref operations and branches of the next waypoint.
bool ObjectsFileReader::ApplyDrefCommand(const Fields& vctF) {
    const std::string_view k = vctF[0];
    std::size_t n = vctF.size();
    if (k == "DREFOP" && (n == 7 || n == 9)) {
        Echo(vctF);
        // The 9-field form carries two more fields (1 and 5) that are not read.
        const std::string_view strDref = n == 7 ? vctF[1] : vctF[2];
        const std::string_view strValue = n == 7 ? vctF[2] : vctF[3];
        const std::string_view strTime = n == 7 ? vctF[3] : vctF[4];
        const std::string_view strWaitDref = n == 7 ? vctF[4] : vctF[6];
        const std::string_view strOperator = n == 7 ? vctF[5] : vctF[7];
        const std::string_view strWaitValue = n == 7 ? vctF[6] : vctF[8];
        Describe({"DrefOp Set Dref Name: ", strDref, " Set Dref Value: ", strValue,
                  " Set Dref Transition Time: ", strTime, " Wait Until Dref Name: ", strWaitDref,
                  " Wait Until Dref Comparison Operator: ", strOperator,
                  " Wait Until Dref Value: ", strWaitValue, "\n"});
        ParamDrefOp op;
        op.intLine = intLine;
        op.strDref = strDref;
        op.strValue = strValue;
        op.fltTransitionTime = ReadFloatField(Place(vctF), strTime, "transition time");
        op.strWaitDref = strWaitDref;
        op.chrWaitOperator = strOperator[0];
        op.strWaitValue = strWaitValue;
        NoteTarget(strDref);
        NoteOperand(strValue);
        NoteOperand(strWaitDref);
        NoteOperand(strWaitValue);
        draft.vctPendingOps.push_back(op);
        return true;
    }
    if (k == "DREFSET" && (n == 4 || n == 5)) {
        Echo(vctF);
        Describe({"DrefSet Set Dref Name: ", vctF[1], " Set Dref Value: ", vctF[2],
                  " Set Dref Transition Time: ", vctF[3], n == 5 ? " Set Dref Priority: " : "",
                  n == 5 ? vctF[4] : "", "\n"});
        ParamDrefOp op;
        op.intLine = intLine;
        int intSlot = ObjValueSlot(vctF[1]);
        if (intSlot >= 0) {
            op.intObjValueIndex = intSlot;
        } else {
            op.strDref = vctF[1];
            if (ptrSink != nullptr && vctF[1].find_first_not_of("0123456789") == std::string_view::npos) {
                ptrSink->Error(strFile, intLine,
                               ConcatText({"DREFSET: ", QuoteField(vctF[1]),
                                           " is not one of the object's value slots 1 to 10; it is taken as "
                                           "a dataref of that name, which does not exist"}));
            } else {
                NoteTarget(vctF[1]);
            }
        }
        op.strValue = vctF[2];
        op.fltTransitionTime = ReadFloatField(Place(vctF), vctF[3], "transition time");
        if (n == 5) {
            op.intPriority = ReadIntField(Place(vctF), vctF[4], "priority");
        }
        NoteOperand(vctF[2]);
        draft.vctPendingOps.push_back(op);
        return true;
    }
    if (k == "DREFWAIT" && n == 4) {
        Echo(vctF);
        Describe({"DrefWait Wait Until Dref Name: ", vctF[1], " Wait Until Dref Comparison Operator: ",
                  vctF[2], " Wait Until Dref Value: ", vctF[3], "\n"});
        ParamDrefOp op;
        op.intLine = intLine;
        op.strWaitDref = vctF[1];
        op.chrWaitOperator = vctF[2][0];
        op.strWaitValue = vctF[3];
        NoteOperand(vctF[1]);
        NoteOperand(vctF[3]);
        draft.vctPendingOps.push_back(op);
        return true;
    }
    if (k == "DREFCYCLE" && n == 4) {
        Echo(vctF);
        Describe({"DrefCycle Set Dref Name: ", vctF[1], " Set Dref Value: ", vctF[2],
                  " Set Dref Transition Time: ", vctF[3], "\n"});
        ParamDrefOp op;
        op.intLine = intLine;
        op.strDref = vctF[1];
        op.strValue = vctF[2];
        op.fltTransitionTime = ReadFloatField(Place(vctF), vctF[3], "transition time");
        op.bCycle = true;
        NoteTarget(vctF[1]);
        NoteOperand(vctF[2]);
        draft.vctPendingOps.push_back(op);
        return true;
    }
    if (k == "BRANCH" && n == 3) {
        Echo(vctF);
        Describe({"Branch To Route Index: ", vctF[1], " Chance: ", vctF[2], "\n"});
        int intRoute = ReadIntField(Place(vctF), vctF[1], "route index");
        float fltChance = ReadFloatField(Place(vctF), vctF[2], "chance");
        NoteBranch(k, intRoute);
        draft.pendingBranch.intRoute = intRoute;
        draft.pendingBranch.fltChance = fltChance;
        draft.pendingBranch.intLine = intLine;
        return true;
    }
    if (k == "BRANCHIF" && n == 5) {
        Echo(vctF);
        Describe({"Branch To If Route Index: ", vctF[1], " Operand 1: ", vctF[2],
                  " Compare Operator: ", vctF[3], " Operand 2: ", vctF[4], "\n"});
        draft.pendingBranch.intRoute = ReadIntField(Place(vctF), vctF[1], "route index");
        NoteBranch(k, draft.pendingBranch.intRoute);
        draft.pendingBranch.intLine = intLine;
        draft.pendingBranch.strOperand1 = TrimWhitespace(vctF[2]);
        draft.pendingBranch.chrOperator = vctF[3][0];
        draft.pendingBranch.strOperand2 = TrimWhitespace(vctF[4]);
        NoteOperand(draft.pendingBranch.strOperand1);
        NoteOperand(draft.pendingBranch.strOperand2);
        return true;
    }
    return false;
}

void ObjectsFileReader::AddObject(const Fields& vctF) {
    // Described before any number is read, as every other command is: a malformed line still shows in the
    // debug log, right before the error that names it.
    std::string strPath = TrimWhitespace(vctF[1]);
    DescribeObject(vctF, strPath);
    double dblLat = ReadDoubleField(Place(vctF), vctF[2], "latitude");
    double dblLon = ReadDoubleField(Place(vctF), vctF[3], "longitude");
    NotePath(strPath);
    if (ptrSink != nullptr) {
        ptrSink->NoteStaticObject(strFile, intLine, dblLat, dblLon,
                                  std::vector<std::string>(vctF.begin(), vctF.end()));
    }
    if (vctF.size() == 4) {
        package.AddStaticObject(strPath, dblLat, dblLon, 0.0, true, 0.0, 0.0, 0.0);
        return;
    }
    double dblAlt = ReadDoubleField(Place(vctF), vctF[4], "altitude");
    // Only exactly "1" means above ground level.
    bool bAGL = vctF[5] == "1";
    double dblHeading = ReadDoubleField(Place(vctF), vctF[6], "heading");
    if (vctF.size() == 7) {
        package.AddStaticObject(strPath, dblLat, dblLon, dblAlt, bAGL, dblHeading, 0.0, 0.0);
        return;
    }
    double dblPitch = ReadDoubleField(Place(vctF), vctF[7], "pitch");
    double dblRoll = ReadDoubleField(Place(vctF), vctF[8], "roll");
    package.AddStaticObject(strPath, dblLat, dblLon, dblAlt, bAGL, dblHeading, dblPitch, dblRoll);
}

void ObjectsFileReader::DescribeObject(const Fields& vctF, const std::string& strPath) const {
    if (vctF.size() == 4) {
        Describe({"Static Object (resoucre/lat/lon) Library Path: ", strPath, " Lat: ", vctF[2],
                  " Lon: ", vctF[3], "\n"});
    } else if (vctF.size() == 7) {
        Describe({"Static Object (resource/lat/lon/alt/heading) Library Path: ", strPath, " Lat: ", vctF[2],
                  " Lon: ", vctF[3], " Alt: ", vctF[4], " AGL: ", vctF[5], " Heading: ", vctF[6], "\n"});
    } else {
        Describe({"Static Object (full) Library Path: ", strPath, " Lat: ", vctF[2], " Lon: ", vctF[3],
                  " Alt: ", vctF[4], " AGL: ", vctF[5], " Heading: ", vctF[6], " Pitch: ", vctF[7],
                  " Roll: ", vctF[8], "\n"});
    }
}

void ObjectsFileReader::AddWaypoint(const Fields& vctF) {
    // All three numbers are read before anything is appended, so the lists stay parallel.
    double dblLat = ReadDoubleField(Place(vctF), vctF[1], "latitude");
    double dblLon = ReadDoubleField(Place(vctF), vctF[2], "longitude");
    float fltSpeed = ReadFloatField(Place(vctF), vctF[3], "speed");  // km/h
    if (ptrSink != nullptr) {
        ptrSink->NoteWaypoint(strFile, intLine, dblLat, dblLon);
    }
    draft.vctLats.push_back(dblLat);
    draft.vctLons.push_back(dblLon);
    draft.vctWaypointLines.push_back(intLine);
    draft.pendingGeneral.fltSpeed = fltSpeed;
    draft.vctGenerals.push_back(draft.pendingGeneral);
    draft.vctOps.push_back(std::move(draft.vctPendingOps));
    draft.vctBranches.push_back(draft.pendingBranch);
    draft.pendingGeneral.Reset();
    draft.vctPendingOps.clear();
    draft.pendingBranch.Reset();
}

// A route line or OBJECT line ends the route being defined.
void ObjectsFileReader::EndRoute() {
    if (ptrSink != nullptr) {
        CheckRouteEnd();
    }
    if (draft.vctLats.size() >= 2) {
        if (!draft.bRouteOpen) {
            draft.intRouteLine = TellWaypointsWithoutRoute();
        }
        RunGuarded(&ObjectsFileReader::FinishRoute);
    } else if (draft.bRouteOpen) {
        Logger.Verbose(kSkipRouteMessage);
        ClearDraft(true);
    }
    draft.bRouteOpen = false;
}

void ObjectsFileReader::EndOfFile() {
    if (ptrSink != nullptr) {
        CheckRouteEnd();
    }
    if (draft.vctLats.size() >= 2) {
        if (!draft.bRouteOpen) {
            draft.intRouteLine = TellWaypointsWithoutRoute();
        }
        RunGuarded(&ObjectsFileReader::FinishRoute);
    } else if (draft.vctLats.size() == 1) {
        Logger.Verbose(kSkipRouteMessage);
    }
    if (ptrSink != nullptr) {
        CheckBranches();
    } else {
        ignored.Report(strFile);
        RefuseMissingBranchRoutes();
    }
    CheckHighwayExits();
    Logger.Verbose("Finished reading Objects file\n");
}

void ObjectsFileReader::FinishRoute() {
    if (draft.bTrain) {
        FinishTrain();
        ClearDraft(true);
        return;
    }
    // The waypoint lists move into the route: ClearDraft empties them anyway. The object path is copied,
    // since waypoints written after this route without a route line of their own still use it.
    package.AddRoute(draft.strObjPath, draft.bOneWay, draft.fltMinSpawn, draft.fltMaxSpawn, draft.fltAltHint,
                     draft.fltMinSpacing, std::move(draft.strSpawnFactor), std::move(draft.vctLats),
                     std::move(draft.vctLons), std::move(draft.vctGenerals), std::move(draft.vctOps),
                     std::move(draft.vctBranches));
    package.vctRoutes.back().intLine = draft.intRouteLine;
    ClearDraft(false);
}

void ObjectsFileReader::FinishTrain() {
    // Spacings in the file are each car's distance behind the lead car; the train keeps the gap to the car
    // in front.
    float fltFirstSpeed = draft.vctGenerals.front().fltSpeed;
    std::vector<double> vctGaps;
    vctGaps.reserve(draft.vctCarSpacings.size());
    double dblPrevious = 0.0;
    for (std::size_t i = 0; i < draft.vctCarSpacings.size(); ++i) {
        const LinePlace place{strFile, draft.vctCarLines[i], "TRAINCAR"};
        double dblMetres = CarSpacingMetres(place, draft.vctCarSpacings[i], fltFirstSpeed);
        vctGaps.push_back(i == 0 ? dblMetres : dblMetres - dblPrevious);
        dblPrevious = dblMetres;
    }
    std::vector<std::string> vctCars;
    vctCars.reserve(draft.vctCarPaths.size() + 1);
    vctCars.push_back(draft.strObjPath);
    vctCars.insert(vctCars.end(), draft.vctCarPaths.begin(), draft.vctCarPaths.end());
    package.AddTrain(std::move(vctCars), std::move(vctGaps), std::move(draft.vctLats),
                     std::move(draft.vctLons), std::move(draft.vctGenerals), std::move(draft.vctOps),
                     std::move(draft.vctBranches));
}

// Back to the state between routes. The object path and spawn times stay (they are always rewritten by
// the next route line); the car lists stay after a highway or loop for the next train.
void ObjectsFileReader::ClearDraft(bool bClearCars) {
    draft.bTrain = false;
    draft.bOneWay = false;
    draft.fltAltHint = -600.0f;
    draft.fltMinSpacing = -1.0f;
    draft.strSpawnFactor.clear();
    if (bClearCars) {
        draft.vctCarPaths.clear();
        draft.vctCarSpacings.clear();
        draft.vctCarLines.clear();
    }
    draft.vctLats.clear();
    draft.vctLons.clear();
    draft.vctWaypointLines.clear();
    draft.vctGenerals.clear();
    draft.vctOps.clear();
    draft.vctBranches.clear();
    draft.pendingGeneral.Reset();
    draft.pendingGeneral.bGondola = false;
    draft.pendingGeneral.bPitchless = false;
    draft.vctPendingOps.clear();
    draft.pendingBranch.Reset();
    draft.bRouteOpen = false;
    draft.intPendingLine = 0;
}

// CR LF files read like LF files: every carriage return goes, wherever it stands. A line without one is
// used as it is; otherwise the cleaned copy goes into the buffer.
std::string_view WithoutCarriageReturns(std::string_view strLine, std::string& strBuffer) {
    if (strLine.find('\r') == std::string_view::npos) {
        return strLine;
    }
    strBuffer.clear();
    for (char c : strLine) {
        if (c != '\r') {
            strBuffer.push_back(c);
        }
    }
    return strBuffer;
}

}  // namespace

void ObjectPackage::Load(const std::filesystem::path& pathFile, bool bDebug, DiagnosticSink* ptrSink) {
    // A file that cannot be opened or read yields nothing, as an empty one does.
    const TextFile file = ReadTextFile(pathFile);
    ReportUnreadableFile(file, Utf8FromPath(pathFile), ptrSink);
    LoadFromText(file.strText, Utf8FromPath(pathFile), bDebug, ptrSink);
}

void ObjectPackage::LoadFromText(std::string_view strText, const std::string& strFileName, bool bDebug,
                                 DiagnosticSink* ptrSink) {
    strObjectsFile = strFileName;
    ObjectsFileReader reader(*this, bDebug, strFileName, ptrSink);
    LineCursor lines(strText);
    std::string_view strLine;
    std::string strClean;
    Fields vctFields;
    while (lines.Next(strLine)) {
        SplitFields(WithoutCarriageReturns(strLine, strClean), ',', vctFields);
        if (!vctFields.empty()) {
            reader.ProcessLine(vctFields, lines.LineNumber());
        }
    }
    reader.EndOfFile();
}
