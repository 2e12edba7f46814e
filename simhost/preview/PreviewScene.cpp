#include "simhost/preview/PreviewScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "anim/TVOGenericError.h"
#include "common/Utf8Path.h"
#include "core/ReadDiagnostics.h"
#include "objects/ObjectPackage.h"
#include "simhost/SimHost.h"
#include "simhost/SimScenery.h"
#include "simhost/preview/HtmlText.h"
#include "simhost/preview/PreviewFindings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMetresPerSecondToKmh = 3.6;

// At most `decimals` decimals, trailing zeros dropped: 50 km/h stays "50".
std::string Number(double dblValue, int intDecimals) {
    // NaN and infinity become "?", so a bad number is visible in the text.
    return std::isfinite(dblValue) ? PageNumber(dblValue, intDecimals) : "?";
}

std::string Operator(char chrOp) {
    // A zero character means that no operator was set. Put into the string as it is, it would
    // leave an invisible NUL in the page.
    return chrOp == 0 ? std::string("?") : std::string(1, chrOp);
}

// Words one dataref operation. The order of the tests matters: an operation on an object value can
// have "NULL" as its dataref and would otherwise be described as a pure wait or as setting
// nothing. The string "NULL" marks an absent dataref here; it is not a null pointer.
std::string DrefOpText(const ParamDrefOp& op) {
    // A wait needs both a dataref and an operator; with one of them missing the text leaves the
    // condition out.
    const bool bWait = op.strWaitDref != "NULL" && op.chrWaitOperator != 0;
    const std::string wait =
        bWait ? " when " + op.strWaitDref + " " + Operator(op.chrWaitOperator) + " " + op.strWaitValue : "";
    if (op.intObjValueIndex >= 0) {
        // Slots are stored from 0 and shown from 1, so index 4 reads "object value 5".
        return "DREFSET object value " + std::to_string(op.intObjValueIndex + 1) + " to " + op.strValue +
               " over " + Number(op.fltTransitionTime, 2) + " s" + wait;
    }
    if (op.strDref == "NULL") {
        return bWait ? "DREFWAIT until " + op.strWaitDref + " " + Operator(op.chrWaitOperator) + " " +
                           op.strWaitValue
                     : "DREFOP that sets nothing";
    }
    const std::string verb = op.bCycle ? "DREFCYCLE " : "DREFSET ";
    std::string text = verb + op.strDref + " to " + op.strValue + (op.bCycle ? " and back" : "") + " over " +
                       Number(op.fltTransitionTime, 2) + " s" + wait;
    // Priority 0 is the plain case and is left unsaid.
    if (op.intPriority != 0) {
        text += ", priority " + std::to_string(op.intPriority);
    }
    return text;
}

// A positive chance makes a random branch; zero or less makes a conditional one. Route 3 with
// chance 0.25 gives "BRANCH to route 3, chance 0.25", while chance -1 with test/a, < and 3 gives
// "BRANCHIF to route 3 when test/a < 3".
std::string BranchText(const ParamBranch& branch) {
    const std::string target = "route " + std::to_string(branch.intRoute);
    if (branch.fltChance > 0.0f) {
        return "BRANCH to " + target + ", chance " + Number(branch.fltChance, 3);
    }
    return "BRANCHIF to " + target + " when " + branch.strOperand1 + " " + Operator(branch.chrOperator) +
           " " + branch.strOperand2;
}

// A leg carries the records of the waypoint it starts from, so its from-position and its commands
// belong together.
PreviewWaypoint Waypoint(const AnimLeg& leg) {
    PreviewWaypoint waypoint;
    waypoint.dblLat = leg.dblFromLat;
    waypoint.dblLon = leg.dblFromLon;
    const ParamGeneral& general = leg.general;
    // Legs hold their speed in metres per second, so it is converted back to the unit of the file:
    // 10 m/s reads "36 km/h".
    waypoint.vctCommands.push_back("WP " + Number(leg.dblFromLat, 7) + ", " + Number(leg.dblFromLon, 7) +
                                   " at " + Number(general.fltSpeed * kMetresPerSecondToKmh, 1) + " km/h");
    // A negative time means no wait was given. A wait of 0 is listed, since it was given.
    if (general.fltWaitTime >= 0.0f) {
        waypoint.vctCommands.push_back("WAIT " + Number(general.fltWaitTime, 2) + " s");
    }
    if (general.bReverse) {
        waypoint.vctCommands.push_back("REVERSE");
    }
    if (general.bGondola) {
        waypoint.vctCommands.push_back("gondola mode");
    }
    if (general.bPitchless) {
        waypoint.vctCommands.push_back("pitchless mode");
    }
    for (const ParamDrefOp& op : leg.vctDrefOps) {
        waypoint.vctCommands.push_back(DrefOpText(op));
    }
    if (leg.branch.intRoute >= 0) {
        waypoint.vctCommands.push_back(BranchText(leg.branch));
    }
    return waypoint;
}

constexpr int kCurveSegments = 16;  // pieces a corner's curve is drawn with; 30 m curves stay within 0.1 m

bool Holds(const AnimLeg& leg) {
    if (leg.general.fltWaitTime > 0.0f) {
        return true;
    }
    return std::any_of(leg.vctDrefOps.begin(), leg.vctDrefOps.end(), [](const ParamDrefOp& op) {
        return op.strWaitDref != "NULL" && op.chrWaitOperator != 0;
    });
}

void AddPoint(const AnimLeg& leg, double dblDistance, std::vector<PreviewPoint>& vctPath) {
    PreviewPoint point;
    leg.GetPlace(dblDistance, &point.dblLat, &point.dblLon);
    vctPath.push_back(point);
}

// The route as AnimObj moves objects along it: a one-way route's legs one after the other to the last, any
// other's round and round; from each leg into the next on the plugin's curve (CurveBetweenLegs), or
// straight to the waypoint where the objects reverse. An object held at a waypoint waits where the curve
// into it begins; one entering a leg off no curve (a reversal) is not held at all.
void AddTravelledPath(const Route& route, PreviewRoute& preview) {
    const std::vector<AnimLeg>& legs = route.vctLegs;
    const std::size_t ulLegs = legs.size();
    if (ulLegs == 0) {
        return;
    }
    std::vector<LegCurve> curves(ulLegs);  // out of each leg
    std::vector<bool> vctCurved(ulLegs, false);
    for (std::size_t i = 0; i < ulLegs; ++i) {
        if (!route.bHighway || i + 1 < ulLegs) {
            curves[i] = CurveBetweenLegs(legs[i], legs[(i + 1) % ulLegs]);
            vctCurved[i] = curves[i].bTravelled;
        }
    }
    for (std::size_t i = 0; i < ulLegs; ++i) {
        const bool bEntered = !route.bHighway || i > 0;
        const std::size_t ulFrom = (i + ulLegs - 1) % ulLegs;
        const bool bCurvedIn = bEntered && vctCurved[ulFrom];
        if (i == 0 && bCurvedIn) {
            AddPoint(legs[i], 0.0, preview.vctPath);  // an object's first lap starts at the waypoint itself
        }
        AddPoint(legs[i], bCurvedIn ? curves[ulFrom].dblOffset : 0.0, preview.vctPath);
        AddPoint(legs[i], vctCurved[i] ? legs[i].dblLength - curves[i].dblOffset : legs[i].dblLength,
                 preview.vctPath);
        if (vctCurved[i]) {
            const LegCurve& curve = curves[i];
            std::vector<double> vctLon, vctLat;
            SubdivideSimpleCurve(curve.dblLon0, curve.dblLat0, curve.dblLon1, curve.dblLat1, curve.dblLon2,
                                 curve.dblLat2, kCurveSegments, vctLon, vctLat);
            for (std::size_t k = 1; k < vctLon.size(); ++k) {
                preview.vctPath.push_back(PreviewPoint{vctLat[k], vctLon[k]});
            }
        }
        if (i < preview.vctWaypoints.size() && bEntered &&
            legs[ulFrom].general.bReverse != legs[i].general.bReverse) {
            preview.vctReversals.push_back(i);
        }
        if (i < preview.vctWaypoints.size() && Holds(legs[i])) {
            if (bCurvedIn) {
                preview.vctHolds.push_back(PreviewHold{
                    i, PreviewPoint{curves[ulFrom].dblLat0, curves[ulFrom].dblLon0},
                    std::max(legs[i].general.fltWaitTime, 0.0f), legs[i].general.fltWaitTime <= 0.0f});
            } else {
                preview.vctWaypoints[i].vctCommands.push_back(
                    bEntered ? "(not held here: objects reverse at this waypoint and no curve leads into it)"
                             : "(not held here: objects start at this waypoint)");
            }
        }
    }
}

PreviewRoute MakeRoute(const ObjectPackage& package, std::size_t ulIndex,
                       const std::set<std::size_t>& trains) {
    const Route& route = package.vctRoutes[ulIndex];
    PreviewRoute preview;
    preview.intIndex = static_cast<int>(ulIndex);
    preview.strObject = route.strObjPath;
    if (trains.count(ulIndex) != 0) {
        preview.kind = PreviewRouteKind::Train;
    } else {
        preview.kind = route.bHighway ? PreviewRouteKind::Highway : PreviewRouteKind::Loop;
    }
    // A loop's legs end with the one that closes it; every other leg starts at a waypoint of the file.
    preview.bClosed = preview.kind == PreviewRouteKind::Loop;
    std::size_t ulWaypoints = route.vctLegs.size();
    if (preview.bClosed && ulWaypoints > 0) {
        --ulWaypoints;
    }
    for (std::size_t i = 0; i < ulWaypoints; ++i) {
        const AnimLeg& leg = route.vctLegs[i];
        preview.vctWaypoints.push_back(Waypoint(leg));
        if (leg.general.bGondola) {
            preview.kind = preview.kind == PreviewRouteKind::Train ? preview.kind : PreviewRouteKind::Gondola;
        }
        if (leg.branch.intRoute >= 0) {
            PreviewBranch branch;
            branch.ulWaypoint = i;
            branch.intTarget = leg.branch.intRoute;
            branch.bTargetExists = static_cast<std::size_t>(leg.branch.intRoute) < package.vctRoutes.size();
            branch.strText = BranchText(leg.branch);
            preview.vctBranches.push_back(branch);
        }
    }
    AddTravelledPath(route, preview);
    return preview;
}

// The places that the lines of Objects.tvo put on the map, noted by the reader in its diagnostics mode,
// which reads on past the first error; the findings themselves come from lint.
class LinePlaces : public DiagnosticSink {
  public:
    explicit LinePlaces(std::map<int, PreviewLinePlace>& mapLinesIn) : mapLines(mapLinesIn) {}
    void Report(const Diagnostic& /*diagnostic*/) override {}
    void NoteObjectPath(const std::string& /*strFile*/, int intLine,
                        const std::string& /*strPath*/) override {
        mapLines.emplace(intLine, PreviewLinePlace{PreviewPlace::Route, 0.0, 0.0});
    }
    void NoteWaypoint(const std::string& /*strFile*/, int intLine, double dblLat, double dblLon) override {
        mapLines[intLine] = PreviewLinePlace{PreviewPlace::Waypoint, dblLat, dblLon};
    }
    void NoteStaticObject(const std::string& /*strFile*/, int intLine, double dblLat, double dblLon,
                          const std::vector<std::string>& /*vctFields*/) override {
        mapLines[intLine] = PreviewLinePlace{PreviewPlace::Object, dblLat, dblLon};
    }

  private:
    std::map<int, PreviewLinePlace>& mapLines;
};

// A route's line (HIGHWAY, LOOP, TRAINCAR and the like) is shown at the route's first waypoint, the first
// waypoint line after it; one that no waypoint follows is only listed.
void PlaceRouteLines(std::map<int, PreviewLinePlace>& mapLines) {
    const PreviewLinePlace* ptrNext = nullptr;
    for (auto it = mapLines.rbegin(); it != mapLines.rend(); ++it) {
        if (it->second.place == PreviewPlace::Waypoint) {
            ptrNext = &it->second;
        } else if (it->second.place == PreviewPlace::Route) {
            it->second = ptrNext != nullptr
                             ? PreviewLinePlace{PreviewPlace::Route, ptrNext->dblLat, ptrNext->dblLon}
                             : PreviewLinePlace{};
        }
    }
}

void NoteLinePlaces(const fs::path& pathObjects, PreviewPackage& preview) {
    LinePlaces places(preview.mapObjectLines);
    try {
        ObjectPackage package;
        package.Load(pathObjects, false, &places);
    } catch (const std::exception&) {
        // What was noted before stays; lint names the cause.
    } catch (const TVOGenericError&) {
    }
    PlaceRouteLines(preview.mapObjectLines);
}

// The file the plugin would load for a static object: the library's first variant, else the file in the
// package's top folder (a sub-package's objects are found beside its Packages.tvo, not in its own folder).
std::string ObjectFile(const std::string& strObject, const std::string& strFolder, double dblLat,
                       double dblLon) {
    const std::vector<std::string> variants = simhost::LibraryFiles(strObject, dblLat, dblLon);
    if (!variants.empty()) {
        return variants.front();
    }
    std::string relative = strObject;
    for (char& chr : relative) {
        chr = chr == '\\' ? '/' : chr;
    }
    return Utf8FromPath(PathFromUtf8(strFolder) / PathFromUtf8(relative));
}

void ReadObjects(PreviewPackage& preview) {
    const fs::path objects = PathFromUtf8(preview.strFolder) / "Objects.tvo";
    std::error_code error;
    if (!fs::exists(objects, error)) {
        return;
    }
    ObjectPackage package;
    try {
        package.Load(objects, false);
    } catch (const std::exception& exception) {
        preview.strError = "Objects.tvo could not be read to the end: " + std::string(exception.what());
    } catch (const TVOGenericError&) {
        preview.strError = "Objects.tvo could not be read to the end: a route leg is longer than 100 km";
    }
    std::set<std::size_t> trains;
    for (const Train& train : package.vctTrains) {
        trains.insert(train.ulRoute);
    }
    for (std::size_t i = 0; i < package.vctRoutes.size(); ++i) {
        preview.vctRoutes.push_back(MakeRoute(package, i, trains));
        for (const Train& train : package.vctTrains) {
            if (train.ulRoute == i) {
                preview.vctRoutes.back().strObject = train.vctCarPaths.empty() ? "" : train.vctCarPaths[0];
                preview.vctRoutes.back().vctCars = train.vctCarPaths;
            }
        }
    }
    for (std::size_t i = 0; i < package.vctObjPaths.size(); ++i) {
        PreviewStatic object{package.vctObjPaths[i],
                             package.vctObjLats[i],
                             package.vctObjLons[i],
                             package.vctObjHeadings[i],
                             {}};
        object.footprint = ObjFootprintReader::ReadFile(
            ObjectFile(object.strObject, preview.strTopFolder, object.dblLat, object.dblLon));
        preview.vctStatics.push_back(std::move(object));
    }
    NoteLinePlaces(objects, preview);
}

// The package's top folder below "Custom Scenery": a multi-package's sub-packages share their folder's.
std::string TopFolder(const std::string& strName) {
    return strName.substr(0, strName.find('/'));
}

void ReadAirport(const std::string& strRoot, const std::string& strTop, PreviewPackage& preview) {
    const fs::path file =
        PathFromUtf8(strRoot) / "Custom Scenery" / PathFromUtf8(strTop) / "Earth nav data" / "apt.dat";
    std::error_code error;
    if (!fs::exists(file, error)) {
        return;
    }
    preview.bHaveAirport = true;
    preview.airport = AptDatReader::ReadFile(Utf8FromPath(file));
}

}  // namespace

const char* RouteKindName(PreviewRouteKind kind) {
    switch (kind) {
        case PreviewRouteKind::Highway:
            return "highway";
        case PreviewRouteKind::Loop:
            return "loop";
        case PreviewRouteKind::Train:
            return "train";
        case PreviewRouteKind::Gondola:
            return "gondola";
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new kind has no case.
    return "highway";
}

bool PackageSelected(const std::string& strName, const std::vector<std::string>& vctOnly) {
    if (vctOnly.empty()) {
        return true;
    }
    for (const std::string& wanted : vctOnly) {
        if (strName == wanted || strName.rfind(wanted + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

PreviewScene ReadPreviewScene(const std::string& strRoot, const std::vector<std::string>& vctOnly,
                              const std::string* ptrLog) {
    PreviewScene scene;
    std::set<std::string> airportsRead;
    for (const SimSceneryPackage& listed : ListSceneryPackages(strRoot)) {
        if (!PackageSelected(listed.strName, vctOnly)) {
            continue;
        }
        PreviewPackage package;
        package.strName = listed.strName;
        package.bHaveBounds = listed.bHaveBounds;
        package.dblNorth = listed.dblNorth;
        package.dblSouth = listed.dblSouth;
        package.dblEast = listed.dblEast;
        package.dblWest = listed.dblWest;
        package.strFolder = listed.strFolder;
        package.strTopFolder =
            Utf8FromPath(PathFromUtf8(strRoot) / "Custom Scenery" / PathFromUtf8(TopFolder(listed.strName)));
        ReadObjects(package);
        if (airportsRead.insert(TopFolder(listed.strName)).second) {
            ReadAirport(strRoot, TopFolder(listed.strName), package);
        }
        scene.vctPackages.push_back(std::move(package));
    }
    AddFindings(strRoot, ptrLog, scene);
    return scene;
}
