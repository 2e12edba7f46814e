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
constexpr double kStandingFor = 0.5;   // seconds without moving after which an object stands
// A speed below this turns no wheel that anyone sees, m/s: a car closing up behind a standing one comes to
// rest ever more slowly.
constexpr float kStandingSpeed = 0.01f;
constexpr double kDistanceTolerance = 0.01;    // of the path's length
constexpr double kShortestPathChecked = 20.0;  // metres: shorter paths are all rounding
constexpr std::size_t kProblemsKept = 10;

std::int64_t StoppedClock() {
    return 0;
}

// One watched object (a moving object's slot, or a train car) from its first drawing on.
struct Watch {
    bool bLive = false;
    bool bDrawn = false;
    double dblInternalTravelled = 0.0;  // the object's own count, to see a slot reused by a new object
    float fltFirstReported = 0.0f;      // tvo/anim_obj_dist_travelled when first seen drawn
    float fltLastReported = 0.0f;
    double dblPath = 0.0;  // metres its instance was drawn along
    // Both as they were when it was last drawn on a leg: within a curve the drawn point runs ahead of or
    // behind the distance along the curve (it is not spaced by length), and catches up at the curve's end.
    float fltReportedOnLeg = 0.0f;
    double dblPathOnLeg = 0.0;
    float arrPose[3] = {0.0f, 0.0f, 0.0f};
    double dblMovedAt = 0.0;    // seconds: the pose last changed
    double dblFreeSince = 0.0;  // seconds: last moved, or last held by something
    bool bFrozenTold = false;
    bool bSpeedTold = false;
};

using WatchKey = std::tuple<int, std::size_t, std::size_t>;  // kind (0 object, 1 train car), index, car

class Watcher {
  public:
    Watcher(ObjectPackage& package, MotionFigures& figures) : pkg(package), out(figures) {}

    void Frame(double dblNow) {
        for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
            const AnimObj& obj = pkg.vctAnimObjs[i];
            Look(WatchKey{0, i, 0}, obj, obj.bActive, HeldNow(obj), dblNow);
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
        double dblSpacing = route.fltMinSpacing;
        return dblSpacing >= 0.0 && obj.fltNearestGap >= 0.0f &&
               obj.fltNearestGap - dblSpacing < 4.0 * dblSpacing;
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

    void Look(const WatchKey& key, const AnimObj& obj, bool bActive, bool bHeld, double dblNow) {
        Watch& watch = mapWatches[key];
        if (watch.bLive && (!bActive || obj.dblDistTravelled < watch.dblInternalTravelled)) {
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
        if (!watch.bDrawn) {
            watch.bDrawn = true;
            watch.fltFirstReported = pInfo->values[0];
            std::copy(arrPose, arrPose + 3, watch.arrPose);
            watch.dblMovedAt = dblNow;
            watch.dblFreeSince = dblNow;
        }
        double dblMoved = std::hypot(arrPose[0] - watch.arrPose[0], arrPose[1] - watch.arrPose[1],
                                     arrPose[2] - watch.arrPose[2]);
        watch.dblPath += dblMoved;
        std::copy(arrPose, arrPose + 3, watch.arrPose);
        watch.fltLastReported = pInfo->values[0];
        if (!obj.bInCurve) {
            watch.fltReportedOnLeg = watch.fltLastReported;
            watch.dblPathOnLeg = watch.dblPath;
        }
        if (dblMoved > 0.0) {
            watch.dblMovedAt = dblNow;
            watch.dblFreeSince = dblNow;
        }
        if (bHeld) {
            watch.dblFreeSince = dblNow;
        }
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

    ObjectPackage& pkg;
    MotionFigures& out;
    std::map<WatchKey, Watch> mapWatches;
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
