#include "support/MotionCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace motion_test {

namespace {

constexpr double kLongestStill = 5.0;  // seconds an object may stand with nothing holding it
// Seconds two objects may keep each other back, passing each other slowly where a route meets itself.
constexpr double kLongestMutualHold = 60.0;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr double kStandingFor = 0.5;  // seconds without moving after which an object stands
// A speed below this turns no wheel that anyone sees, m/s: a car closing up behind a standing one comes to
// rest ever more slowly.
constexpr float kStandingSpeed = 0.01f;
constexpr double kDistanceTolerance = 0.01;    // of the path's length
constexpr double kShortestPathChecked = 20.0;  // metres: shorter paths are all rounding
constexpr std::size_t kProblemsKept = 10;
// Fewer metres than a degree of latitude holds anywhere: a cheap test before the great circle.
constexpr double kMetresPerDegree = 110000.0;
// Points taken along the part of a curve passed between two frames.
constexpr int kCurveSamples = 16;
// The path is measured in steps of at least this, metres (or from stretch to stretch of the route).
constexpr double kPathStep = 0.01;
// A slot's distance travelled that falls by more than this holds a new object, metres: an object that ends a
// frame where it began may lose the last bit of a double to the step it took and gave back.
constexpr double kSlotReused = 1e-6;

std::int64_t StoppedClock() {
    return 0;
}

// Where on its route an object was drawn: the leg it is on, and the curve it is in or comes to next.
struct Place {
    std::size_t ulRoute = 0;
    std::size_t ulLeg = 0;
    std::size_t ulNextRoute = AnimObj::NoIndex;
    std::size_t ulNextLeg = AnimObj::NoIndex;
    bool bInCurve = false;
    double dblDistance = 0.0;
    double arrCurve[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // start, control and end point: lat, lon (degrees)
    float fltCurveLength = 0.0f;
    float fltCurveOffset = 0.0f;

    // Drawn within the curve; at its start (distance 0) an object is drawn on the leg before it.
    bool OnCurve() const { return bInCurve && dblDistance > 0.0; }
    bool SameCurve(const Place& other) const { return std::equal(arrCurve, arrCurve + 6, other.arrCurve); }
    double CurveParameter() const {
        return fltCurveLength > 0.0f ? std::clamp(dblDistance / fltCurveLength, 0.0, 1.0) : 1.0;
    }
    // It comes to a curve at the end of the stretch it is drawn on; otherwise it runs to the leg's end.
    bool CurveAhead() const { return bInCurve || fltCurveOffset != 0.0f; }
};

Place PlaceOf(const AnimObj& obj) {
    Place place;
    place.ulRoute = obj.ulRoute;
    place.ulLeg = obj.ulLeg;
    place.ulNextRoute = obj.ulNextRoute;
    place.ulNextLeg = obj.ulNextLeg;
    place.bInCurve = obj.bInCurve;
    place.dblDistance = obj.dblDistance;
    const double arrCurve[6] = {obj.dblCurveLat0, obj.dblCurveLon0, obj.dblCurveLat1,
                                obj.dblCurveLon1, obj.dblCurveLat2, obj.dblCurveLon2};
    std::copy(arrCurve, arrCurve + 6, place.arrCurve);
    place.fltCurveLength = obj.fltCurveLength;
    place.fltCurveOffset = obj.fltCurveOffset;
    return place;
}

// The points a route leads an object through between two drawings, in the simulator's local frame (x, z):
// the waypoint where it turns about, the ends of curves and points along them. Between two frames an object
// may run into a waypoint and out of it again (a short route, a train longer than its route); the straight
// line between the two drawings cuts that corner, by up to the whole step where it turns about.
class RouteWay {
  public:
    explicit RouteWay(const ObjectPackage& package) : pkg(package) {}

    void Between(const Place& from, const Place& to) {
        vctPoints.clear();
        if (from.OnCurve()) {
            if (to.OnCurve() && to.SameCurve(from) && to.CurveParameter() >= from.CurveParameter()) {
                AlongCurve(from, from.CurveParameter(), to.CurveParameter());
                return;
            }
            AlongCurve(from, from.CurveParameter(), 1.0);
        } else if (from.CurveAhead()) {
            if (to.SameCurve(from) && (to.bInCurve || SameStretch(from, to))) {
                if (to.OnCurve()) {
                    AlongCurve(to, 0.0, to.CurveParameter());
                }
                return;
            }
            AlongCurve(from, 0.0, 1.0);
        } else {
            if (SameStretch(from, to)) {
                return;
            }
            const AnimLeg& leg = Leg(from.ulRoute, from.ulLeg);
            Add(leg.dblToLat, leg.dblToLon);
            if (from.ulNextRoute != AnimObj::NoIndex &&
                !(to.ulRoute == from.ulNextRoute && to.ulLeg == from.ulNextLeg)) {
                const AnimLeg& next = Leg(from.ulNextRoute, from.ulNextLeg);
                Add(next.dblFromLat, next.dblFromLon);
                if (!to.bInCurve) {
                    Add(next.dblToLat, next.dblToLon);  // and over a second leg without a curve
                }
            }
        }
        if (to.OnCurve()) {
            AlongCurve(to, 0.0, to.CurveParameter());
        }
    }

    // Metres from pose a through the points to pose b.
    double Length(const float* a, const float* b) const {
        double dblFlat = 0.0;
        double dblX = a[0];
        double dblZ = a[2];
        for (const auto& point : vctPoints) {
            dblFlat += std::hypot(point.first - dblX, point.second - dblZ);
            dblX = point.first;
            dblZ = point.second;
        }
        dblFlat += std::hypot(b[0] - dblX, b[2] - dblZ);
        return std::hypot(dblFlat, static_cast<double>(b[1]) - a[1]);
    }

    // On the same leg, or in the same curve, or at its start.
    static bool SameStretch(const Place& a, const Place& b) {
        return a.ulRoute == b.ulRoute && a.ulLeg == b.ulLeg && a.bInCurve == b.bInCurve && a.SameCurve(b);
    }

  private:
    const AnimLeg& Leg(std::size_t ulRoute, std::size_t ulLeg) const {
        return pkg.vctRoutes.at(ulRoute).vctLegs.at(ulLeg);
    }

    void Add(double dblLat, double dblLon) {
        double dblX = 0.0;
        double dblY = 0.0;
        double dblZ = 0.0;
        XPLMWorldToLocal(dblLat, dblLon, 0.0, &dblX, &dblY, &dblZ);
        vctPoints.emplace_back(dblX, dblZ);
    }

    // The curve's points from parameter t0 to t1, as the object is drawn along it.
    void AlongCurve(const Place& place, double dblT0, double dblT1) {
        const double* c = place.arrCurve;
        if (dblT0 == 0.0) {
            Add(c[0], c[1]);
        }
        for (int k = 1; k <= kCurveSamples; ++k) {
            double t = dblT0 + (dblT1 - dblT0) * k / kCurveSamples;
            double dblLatA = c[0] + (c[2] - c[0]) * t;
            double dblLonA = c[1] + (c[3] - c[1]) * t;
            double dblLatB = c[2] + (c[4] - c[2]) * t;
            double dblLonB = c[3] + (c[5] - c[3]) * t;
            Add(dblLatA + (dblLatB - dblLatA) * t, dblLonA + (dblLonB - dblLonA) * t);
        }
    }

    const ObjectPackage& pkg;
    std::vector<std::pair<double, double>> vctPoints;
};

// One watched object (a moving object's slot, or a train car) from its first drawing on.
struct Watch {
    bool bLive = false;
    bool bDrawn = false;
    double dblInternalTravelled = 0.0;  // the object's own count, to see a slot reused by a new object
    float fltFirstReported = 0.0f;      // tvo/anim_obj_dist_travelled when first seen drawn
    float fltLastReported = 0.0f;
    double dblPath = 0.0;  // metres of its route its instance was drawn along, from drawing to drawing
    // Both as they were when it was last drawn on a leg: within a curve the drawn point runs ahead of or
    // behind the distance along the curve (it is not spaced by length), and catches up at the curve's end.
    float fltReportedOnLeg = 0.0f;
    double dblPathOnLeg = 0.0;
    float arrPose[3] = {0.0f, 0.0f, 0.0f};  // as last drawn
    // Where the path was last measured to. A pose is a float: an object creeping by less than a millimetre
    // a frame is drawn on a staircase of float steps, longer than its way by up to a half.
    float arrPathPose[3] = {0.0f, 0.0f, 0.0f};
    Place pathPlace;
    double dblTravelledAtPose = 0.0;  // its own count when its pose last changed
    double dblMovedAt = 0.0;          // seconds: the pose last changed
    double dblFreeSince = 0.0;        // seconds: last moved, or last held by something
    double dblMutualSince = -1.0;     // seconds: kept back by an object it keeps back itself; -1 not
    bool bFrozenTold = false;
    bool bSpeedTold = false;
};

using WatchKey = std::tuple<int, std::size_t, std::size_t>;  // kind (0 object, 1 train car), index, car

class Watcher {
  public:
    Watcher(ObjectPackage& package, MotionFigures& figures) : pkg(package), out(figures), way(package) {}

    void Frame(double dblNow) {
        MarkMutualHolds();
        for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
            const AnimObj& obj = pkg.vctAnimObjs[i];
            Look(WatchKey{0, i, 0}, obj, obj.bActive, HeldNow(obj), dblNow, vctMutual[i]);
        }
        for (std::size_t t = 0; t < pkg.vctTrains.size(); ++t) {
            const Train& train = pkg.vctTrains[t];
            for (std::size_t c = 0; c < train.vctCars.size(); ++c) {
                const AnimObj& lead = train.vctCars.front();
                bool bHeld = !lead.bActive || HeldNow(lead) || HeldNow(train.vctCars[c]);
                Look(WatchKey{1, t, c}, train.vctCars[c], train.vctCars[c].bActive, bHeld, dblNow);
            }
        }
    }

    void Finish() {
        for (auto& entry : mapWatches) {
            if (entry.second.bLive) {
                End(entry.first, entry.second);
            }
        }
    }

  private:
    // Kept back by an object ahead: one of its route within reaction distance (5 minimum spacings).
    bool HeldBySpacing(const AnimObj& obj) const {
        double dblSpacing = pkg.vctRoutes.at(obj.ulRoute).fltMinSpacing;
        return dblSpacing >= 0.0 && obj.fltNearestGap >= 0.0f &&
               obj.fltNearestGap - dblSpacing < 4.0 * dblSpacing;
    }

    // Whether other lies within 45 degrees of obj's heading and within its reaction distance; *dblDistance
    // the metres between them when it does.
    bool CouldHold(const AnimObj& obj, const AnimObj& other, double* dblDistance) const {
        double dblReach = 5.0 * pkg.vctRoutes.at(obj.ulRoute).fltMinSpacing;
        if (std::fabs(obj.dblDrawnLat - other.dblDrawnLat) * kMetresPerDegree > dblReach) {
            return false;
        }
        *dblDistance =
            GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
        if (*dblDistance >= dblReach) {
            return false;
        }
        double dblBearing =
            GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
        return GetHeadingDifference(dblBearing, obj.dblDrawnHeading) <= 45.0;
    }

    // The object nearest ahead of obj (index i) that keeps it back: on its route or on a spaced route it is
    // about to enter, a later one in the list winning a tie. kNone when there is none.
    std::size_t NearestHolder(std::size_t i) const {
        const AnimObj& obj = pkg.vctAnimObjs[i];
        std::size_t ulNext = obj.ulNextRoute;
        bool bNextSpaced = ulNext != AnimObj::NoIndex && ulNext != obj.ulRoute &&
                           pkg.vctRoutes.at(ulNext).fltMinSpacing > 0.0f;
        std::size_t ulNearest = kNone;
        double dblNearest = 0.0;
        for (std::size_t j = 0; j < pkg.vctAnimObjs.size(); ++j) {
            const AnimObj& other = pkg.vctAnimObjs[j];
            bool bOwn = other.ulRoute == obj.ulRoute &&
                        !(other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance);
            bool bNext = bNextSpaced && other.ulRoute == ulNext;
            double dblDistance = 0.0;
            if (other.bActive && (bOwn || bNext) && CouldHold(obj, other, &dblDistance) &&
                (ulNearest == kNone || dblDistance <= dblNearest)) {
                ulNearest = j;
                dblNearest = dblDistance;
            }
        }
        return ulNearest;
    }

    // Two objects kept back by spacing, each by the other (the nearest object ahead of each is the other),
    // are coming at each other: neither waits for anything that will move on.
    void MarkMutualHolds() {
        vctMutual.assign(pkg.vctAnimObjs.size(), false);
        vctHolder.assign(pkg.vctAnimObjs.size(), kNone);
        for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
            const AnimObj& obj = pkg.vctAnimObjs[i];
            if (obj.bActive && HeldBySpacing(obj)) {
                vctHolder[i] = NearestHolder(i);
            }
        }
        for (std::size_t i = 0; i < vctHolder.size(); ++i) {
            std::size_t j = vctHolder[i];
            vctMutual[i] = j != kNone && vctHolder[j] == i;
        }
    }

    // Held at a waypoint, braking or standing for the user's aircraft, or kept back by an object ahead.
    bool HeldNow(const AnimObj& obj) const {
        if (obj.bWaitingForAircraft) {
            return true;
        }
        const Route& route = pkg.vctRoutes.at(obj.ulRoute);
        const AnimLeg& leg = route.vctLegs.at(obj.ulLeg);
        if (obj.bInCurve && obj.dblDistance <= 0.01 && !leg.CanGo(obj.fltWaitTimer)) {
            return true;
        }
        return HeldBySpacing(obj);
    }

    void Problem(const WatchKey& key, const std::string& strWhat) {
        if (out.vctProblems.size() < kProblemsKept) {
            std::ostringstream text;
            text << (std::get<0>(key) == 0 ? "object " : "train ") << std::get<1>(key);
            if (std::get<0>(key) == 1) {
                text << " car " << std::get<2>(key);
            }
            text << ": " << strWhat;
            out.vctProblems.push_back(text.str());
        }
    }

    void End(const WatchKey& key, Watch& watch) {
        watch.bLive = false;
        if (!watch.bDrawn || watch.dblPathOnLeg < kShortestPathChecked) {
            return;
        }
        double dblTravelled = static_cast<double>(watch.fltReportedOnLeg) - watch.fltFirstReported;
        double dblError = std::fabs(dblTravelled - watch.dblPathOnLeg) / watch.dblPathOnLeg;
        out.dblWorstDistanceError = std::max(out.dblWorstDistanceError, dblError);
        if (dblError > kDistanceTolerance) {
            ++out.intDistanceOff;
            std::ostringstream text;
            text << "travelled " << dblTravelled << " m along a path of " << watch.dblPathOnLeg << " m";
            Problem(key, text.str());
        }
    }

    // Two objects that have kept each other back for longer than any pass takes will not get past each
    // other: they creep ever more slowly, never quite standing.
    void LookAtMutualHold(const WatchKey& key, Watch& watch, bool bMutual, double dblNow) {
        if (!bMutual) {
            watch.dblMutualSince = -1.0;
            return;
        }
        if (watch.dblMutualSince < 0.0) {
            watch.dblMutualSince = dblNow;
        }
        if (dblNow - watch.dblMutualSince > kLongestMutualHold && !watch.bFrozenTold) {
            watch.bFrozenTold = true;
            ++out.intFrozen;
            std::ostringstream text;
            text << "kept back from " << watch.dblMutualSince << " s by an object it keeps back itself";
            Problem(key, text.str());
        }
    }

    void Look(const WatchKey& key, const AnimObj& obj, bool bActive, bool bHeld, double dblNow,
              bool bMutual = false) {
        Watch& watch = mapWatches[key];
        if (watch.bLive && (!bActive || obj.dblDistTravelled < watch.dblInternalTravelled - kSlotReused)) {
            End(key, watch);  // gone, or its slot holds a new object now
        }
        if (!bActive) {
            return;
        }
        if (!watch.bLive) {
            watch = Watch();
            watch.bLive = true;
            ++out.intObjects;
        }
        watch.dblInternalTravelled = obj.dblDistTravelled;
        if (obj.intInstance < 0) {
            return;
        }
        const simhost::InstanceInfo* pInfo =
            simhost::FindInstance(pkg.vctInstances.at(static_cast<std::size_t>(obj.intInstance)).instRef);
        if (pInfo == nullptr || !pInfo->positioned || pInfo->values.size() < 2) {
            return;  // not shown yet
        }
        const float arrPose[3] = {pInfo->pose.x, pInfo->pose.y, pInfo->pose.z};
        const Place place = PlaceOf(obj);
        if (!watch.bDrawn) {
            watch.bDrawn = true;
            watch.fltFirstReported = pInfo->values[0];
            std::copy(arrPose, arrPose + 3, watch.arrPose);
            std::copy(arrPose, arrPose + 3, watch.arrPathPose);
            watch.pathPlace = place;
            watch.dblTravelledAtPose = obj.dblDistTravelled;
            watch.dblMovedAt = dblNow;
            watch.dblFreeSince = dblNow;
        }
        const bool bPoseChanged = !std::equal(arrPose, arrPose + 3, watch.arrPose);
        if (bPoseChanged) {
            watch.dblTravelledAtPose = obj.dblDistTravelled;
        }
        std::copy(arrPose, arrPose + 3, watch.arrPose);
        MeasurePath(watch, arrPose, place);
        watch.fltLastReported = pInfo->values[0];
        if (!obj.bInCurve) {
            watch.fltReportedOnLeg = watch.fltLastReported;
            watch.dblPathOnLeg = watch.dblPath;
        }
        // An object setting off moves by less than its pose, a float, can show far from the origin: a
        // tenth of a millimetre in its first frame at 120 fps. It moves, and may say so by its speed.
        const double dblUnseen = obj.dblDistTravelled - watch.dblTravelledAtPose;
        if (bPoseChanged || (dblUnseen > 0.0 && dblUnseen < PoseResolution(arrPose))) {
            watch.dblMovedAt = dblNow;
            watch.dblFreeSince = dblNow;
        }
        if (bHeld) {
            watch.dblFreeSince = dblNow;
        }
        LookAtMutualHold(key, watch, bMutual, dblNow);
        double dblStill = dblNow - watch.dblFreeSince;
        out.dblLongestUnheldStill = std::max(out.dblLongestUnheldStill, dblStill);
        if (dblStill > kLongestStill && !watch.bFrozenTold) {
            watch.bFrozenTold = true;
            ++out.intFrozen;
            std::ostringstream text;
            text << "stands still from " << watch.dblFreeSince << " s with nothing holding it";
            Problem(key, text.str());
        }
        if (dblNow - watch.dblMovedAt >= kStandingFor && std::fabs(pInfo->values[1]) >= kStandingSpeed &&
            !watch.bSpeedTold) {
            watch.bSpeedTold = true;
            ++out.intSpeedWhileStanding;
            std::ostringstream text;
            text << "stands since " << watch.dblMovedAt << " s and reports " << pInfo->values[1] << " m/s";
            Problem(key, text.str());
        }
    }

    void MeasurePath(Watch& watch, const float* arrPose, const Place& place) {
        const bool bOnStretch = RouteWay::SameStretch(watch.pathPlace, place);
        if (bOnStretch && std::hypot(arrPose[0] - watch.arrPathPose[0], arrPose[1] - watch.arrPathPose[1],
                                     arrPose[2] - watch.arrPathPose[2]) < kPathStep) {
            return;
        }
        way.Between(watch.pathPlace, place);
        watch.dblPath += way.Length(watch.arrPathPose, arrPose);
        std::copy(arrPose, arrPose + 3, watch.arrPathPose);
        watch.pathPlace = place;
    }

    // Metres: two steps of a float at the largest of the pose's coordinates.
    static double PoseResolution(const float* arrPose) {
        float fltLargest = std::max({std::fabs(arrPose[0]), std::fabs(arrPose[1]), std::fabs(arrPose[2])});
        return 2.0 * (std::nextafter(fltLargest, INFINITY) - fltLargest);
    }

    ObjectPackage& pkg;
    MotionFigures& out;
    RouteWay way;
    std::map<WatchKey, Watch> mapWatches;
    std::vector<std::size_t>
        vctHolder;                // per object, this frame: the one keeping it back by spacing, or kNone
    std::vector<bool> vctMutual;  // per object: kept back by one it keeps back itself
};

}  // namespace

void MotionFigures::Add(const MotionFigures& other) {
    intObjects += other.intObjects;
    intFrozen += other.intFrozen;
    intSpeedWhileStanding += other.intSpeedWhileStanding;
    intDistanceOff += other.intDistanceOff;
    dblWorstDistanceError = std::max(dblWorstDistanceError, other.dblWorstDistanceError);
    dblLongestUnheldStill = std::max(dblLongestUnheldStill, other.dblLongestUnheldStill);
    for (const std::string& strProblem : other.vctProblems) {
        if (vctProblems.size() < kProblemsKept) {
            vctProblems.push_back(strProblem);
        }
    }
}

MotionFigures RunAndWatch(const std::string& strFolder, const std::string& strObjects, double dblOriginLat,
                          double dblOriginLon, const RunSettings& settings) {
    simhost::Reset();
    PluginActivationWork().ForgetFrames();
    ClearDrefCacheForTests();
    SetActivationClock(&StoppedClock);
    simhost::SetLocalReference(dblOriginLat, dblOriginLon);
    simhost::SetViewPosition(dblOriginLat + 1.0, dblOriginLon, 0.0);  // far: no sound copies
    MotionFigures figures;
    {
        ObjectPackage pkg;
        pkg.Init(TestDataPath(strFolder).string(), "MotionPackage", "", 0);
        pkg.dblOriginLat = dblOriginLat;
        pkg.dblOriginLon = dblOriginLon;
        pkg.intPrimeTime = settings.intPrimeTime;
        pkg.LoadFromText(strObjects, "Objects.tvo", false);
        pkg.Activate();
        Watcher watcher(pkg, figures);
        const float fltFrame = 1.0f / static_cast<float>(settings.intFps);
        const int intFrames = static_cast<int>(settings.dblSeconds * settings.intFps);
        for (int frame = 1; frame <= intFrames; ++frame) {
            simhost::RunFrame(fltFrame);
            watcher.Frame(simhost::ElapsedSeconds());
        }
        watcher.Finish();
        pkg.Deactivate();
    }
    SetActivationClock(nullptr);
    return figures;
}

namespace {

// Legs from 1 m to 2 km, most of them of a few tens to hundreds of metres.
double LegLength(std::mt19937& rng) {
    std::uniform_real_distribution<double> logLength(0.0, std::log(2000.0));
    return std::exp(logLength(rng));
}

// Turns mostly gentle, some sharp, a few U-turns, degrees.
double Turn(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> gentle(-40.0, 40.0);
    std::uniform_real_distribution<double> sharp(60.0, 180.0);
    int intKind = kind(rng);
    if (intKind < 6) {
        return gentle(rng);
    }
    double dblTurn = intKind == 9 ? 180.0 : sharp(rng);
    return intKind % 2 == 0 ? dblTurn : -dblTurn;
}

enum class Kind { Highway, Loop, Train, Gondola };

}  // namespace

std::string GeneratedObjects(unsigned int ulSeed) {
    std::mt19937 rng(ulSeed);
    std::uniform_int_distribution<int> routeCount(3, 6);
    std::uniform_int_distribution<int> kindOf(0, 3);
    std::uniform_int_distribution<int> waypointCount(2, 8);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_real_distribution<double> start(-2000.0, 2000.0);
    std::uniform_real_distribution<double> heading(0.0, 360.0);
    std::uniform_int_distribution<int> kmh(10, 90);
    std::uniform_int_distribution<int> wait(2, 60);
    std::uniform_int_distribution<int> spawn(5, 40);
    std::uniform_int_distribution<int> cars(1, 8);
    std::uniform_int_distribution<int> carGap(8, 25);

    int intRoutes = routeCount(rng);
    std::vector<Kind> vctKinds;
    for (int r = 0; r < intRoutes; ++r) {
        vctKinds.push_back(static_cast<Kind>(kindOf(rng)));
    }
    // Some highways and loops reverse on some legs; branches join the others only, and none leaves a train
    // (its cars would each take their own legs' branches). A branch between a reversed leg and a route that
    // starts elsewhere has no curve: the object would jump across.
    std::vector<bool> vctReverses;
    std::vector<int> vctBranchTargets;
    for (int r = 0; r < intRoutes; ++r) {
        const bool bRoad = vctKinds[r] == Kind::Highway || vctKinds[r] == Kind::Loop;
        vctReverses.push_back(bRoad && percent(rng) < 30);
        if (bRoad && !vctReverses.back()) {
            vctBranchTargets.push_back(r);
        }
    }

    std::ostringstream text;
    text.precision(12);
    text << "# generated, seed " << ulSeed << "\n";
    for (int r = 0; r < intRoutes; ++r) {
        const Kind kind = vctKinds[r];
        switch (kind) {
            case Kind::Highway: {
                int intMin = spawn(rng);
                text << "HIGHWAY,car.obj," << intMin << "," << intMin + 20 << "\n";
                if (percent(rng) < 50) {
                    text << "MINSPACING," << 5 + percent(rng) % 15 << "\n";
                }
                break;
            }
            case Kind::Loop:
                text << "LOOP,bus.obj\n";
                break;
            case Kind::Train: {
                text << "TRAIN,loco.obj\n";
                int intCars = cars(rng);
                int intBehind = 0;
                for (int c = 1; c < intCars; ++c) {
                    intBehind += carGap(rng);
                    text << "TRAINCAR,wagon.obj," << intBehind << "m\n";
                }
                break;
            }
            case Kind::Gondola:
                text << "LOOP,bus.obj\nGONDOLASTART\n";
                break;
        }
        const bool bTrain = kind == Kind::Train;
        double dblEast = start(rng);
        double dblNorth = start(rng);
        double dblHeading = heading(rng);
        const int intWaypoints = waypointCount(rng);
        for (int w = 0; w < intWaypoints; ++w) {
            if (w > 0) {
                dblHeading += Turn(rng);
                ExtrudePoint(dblEast, dblNorth, LegLength(rng), dblHeading, &dblEast, &dblNorth);
            }
            if (percent(rng) < 20) {
                text << "WAIT," << wait(rng) << "\n";
            }
            if (vctReverses[r] && w > 0 && percent(rng) < 30) {
                text << "REVERSE\n";
            }
            if (!bTrain && !vctReverses[r] && !vctBranchTargets.empty() && percent(rng) < 10) {
                std::size_t ulPick = static_cast<std::size_t>(percent(rng)) % vctBranchTargets.size();
                text << "BRANCH," << vctBranchTargets[ulPick] << ",0." << 2 + percent(rng) % 8 << "\n";
            }
            double dblLat = 0.0;
            double dblLon = 0.0;
            GetWorldOffset(kGeneratedLat, kGeneratedLon, dblEast, dblNorth, &dblLat, &dblLon);
            text << "WP," << dblLat << "," << dblLon << "," << kmh(rng) << "\n";
        }
    }
    return text.str();
}

}  // namespace motion_test
