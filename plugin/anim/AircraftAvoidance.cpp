#include "anim/AircraftAvoidance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "anim/GroundAircraft.h"
#include "core/XPLMInterface.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"

const char* const kWaitingDataref = "tvo/anim_obj_waiting";
const char* const kWaitingForDataref = "tvo/anim_obj_waiting_for";

namespace {

// Degrees of latitude in a metre, a little more than on the earth: the coarse test must never be too short.
constexpr double kDegreesPerMetre = 1.1 * 180.0 / (kPi * kEarthRadius);
// Looked at beyond the braking distance and the clearance, metres: the object sees the aircraft a little
// before it must start braking.
constexpr double kLookMargin = 10.0;
// At most this many legs are looked along (many short legs, or a short loop walked round more than once).
constexpr int kMostLegsAhead = 64;
// Shorter segments are points, metres.
constexpr double kPointLength = 1.0e-6;

// Where along the segment from P to Q (local metres) the path enters the circle of radius r round A, metres
// from P; 0 when P lies inside it and the path goes on towards A; -1 when the segment keeps clear, or when
// bFromObject and the object inside the circle is already moving away from A.
double EntryAlong(double dblPX, double dblPY, double dblQX, double dblQY, double dblAX, double dblAY,
                  double dblRadius, bool bFromObject, double* dblLength) {
    const double dblDX = dblQX - dblPX;
    const double dblDY = dblQY - dblPY;
    const double dblWX = dblAX - dblPX;
    const double dblWY = dblAY - dblPY;
    const double dblLen = std::sqrt(dblDX * dblDX + dblDY * dblDY);
    const double dblRadius2 = dblRadius * dblRadius;
    *dblLength = dblLen;
    if (dblLen < kPointLength) {
        return !bFromObject && dblWX * dblWX + dblWY * dblWY <= dblRadius2 ? 0.0 : -1.0;
    }
    const double dblAlong = (dblWX * dblDX + dblWY * dblDY) / dblLen;  // of A's foot on the line
    const double dblAside2 = dblWX * dblWX + dblWY * dblWY - dblAlong * dblAlong;
    if (dblAside2 > dblRadius2) {
        return -1.0;
    }
    const double dblHalfChord = std::sqrt(std::max(dblRadius2 - dblAside2, 0.0));
    const double dblEntry = dblAlong - dblHalfChord;
    if (dblAlong + dblHalfChord < 0.0 || dblEntry > dblLen) {
        return -1.0;
    }
    if (dblEntry < 0.0) {
        return bFromObject && dblAlong <= 0.0 ? -1.0 : 0.0;
    }
    return dblEntry;
}

double Lerp(double dblA, double dblB, double dblT) {
    return dblA + (dblB - dblA) * dblT;
}

void Unmark(AnimObj& obj) {
    obj.fltAvoidRoom = -1.0f;
    obj.bWaitingForAircraft = false;
    obj.bWaitingForUser = false;
}

}  // namespace

void RegisterAvoidDataref() {
    RegisterDataref(kWaitingDataref);
    RegisterDataref(kWaitingForDataref);
}

void AircraftAvoidance::Reset() {
    bPrepared = false;
    bMarked = false;
    bAircraftNear = false;
}

bool AircraftAvoidance::HoldsSpawn(std::size_t ulRoute) const {
    if (!bAircraftNear || ulRoute >= vctNear.size() || vctNear[ulRoute] == 0 || vctLines[ulRoute].empty()) {
        return false;
    }
    const LegLine& first = vctLines[ulRoute].front();
    if (first.bGondola) {
        return false;
    }
    for (const Aircraft& aircraft : vctAircraft) {
        const double dblToX = aircraft.dblX - first.dblFromX;
        const double dblToY = aircraft.dblY - first.dblFromY;
        // Only an aircraft ahead along the first leg (or right on the waypoint) holds it: one behind the
        // waypoint lets the new object drive away from it.
        const double dblAhead =
            dblToX * (first.dblToX - first.dblFromX) + dblToY * (first.dblToY - first.dblFromY);
        if (dblAhead >= 0.0 && std::hypot(dblToX, dblToY) < aircraft.dblRadius) {
            return true;
        }
    }
    return false;
}

void AircraftAvoidance::Prepare(const ObjectPackage& pkg) {
    vctLines.resize(pkg.vctRoutes.size());
    vctBoxes.resize(pkg.vctRoutes.size());
    vctNear.assign(pkg.vctRoutes.size(), 0);
    boxAll = Box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    double dblTopSpeed = 1.0;  // m/s: objects start at 1
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        const Route& route = pkg.vctRoutes[r];
        std::vector<LegLine>& lines = vctLines[r];
        lines.clear();
        Box box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
        for (const AnimLeg& leg : route.vctLegs) {
            LegLine line{0.0, 0.0, 0.0, 0.0, leg.dblLength, leg.general.bGondola};
            ToLocal(leg.dblFromLat, leg.dblFromLon, &line.dblFromX, &line.dblFromY);
            ToLocal(leg.dblToLat, leg.dblToLon, &line.dblToX, &line.dblToY);
            box.dblMinX = std::min({box.dblMinX, line.dblFromX, line.dblToX});
            box.dblMaxX = std::max({box.dblMaxX, line.dblFromX, line.dblToX});
            box.dblMinY = std::min({box.dblMinY, line.dblFromY, line.dblToY});
            box.dblMaxY = std::max({box.dblMaxY, line.dblFromY, line.dblToY});
            dblTopSpeed = std::max(dblTopSpeed, static_cast<double>(leg.general.fltSpeed));
            lines.push_back(line);
        }
        vctBoxes[r] = box;
        boxAll.dblMinX = std::min(boxAll.dblMinX, box.dblMinX);
        boxAll.dblMaxX = std::max(boxAll.dblMaxX, box.dblMaxX);
        boxAll.dblMinY = std::min(boxAll.dblMinY, box.dblMinY);
        boxAll.dblMaxY = std::max(boxAll.dblMaxY, box.dblMaxY);
    }
    vctAircraft.reserve(1 + kTcasSlots + kMultiplayerSlots);
    dblBoxRadius = std::max({std::fabs(boxAll.dblMinX), std::fabs(boxAll.dblMaxX), std::fabs(boxAll.dblMinY),
                             std::fabs(boxAll.dblMaxY), 0.0});
    // Half the box again covers how the earth's curve and the poles' closer meridians bend it in degrees.
    dblBoxRadius *= 1.5;
    dblCosOrigin = std::max(std::cos(pkg.dblOriginLat * kDegToRad), 1.0e-3);
    // Any object's look-ahead lies within this of where it stands, on its route, plus the aircraft's radius.
    dblWiden = dblTopSpeed * dblTopSpeed / (2.0 * kAvoidDeceleration) + kLookMargin;
    dblLongestBrakingTime = dblTopSpeed / kAvoidDeceleration;
    bPrepared = true;
}

bool AircraftAvoidance::ReadAircraft(const ObjectPackage& pkg) {
    vctAircraft.clear();
    const std::vector<GroundAircraft>& vctGround = AircraftOnTheGroundUnplaced();
    if (vctGround.empty()) {
        return false;
    }
    double dblOriginX = 0.0, dblOriginY = 0.0, dblOriginZ = 0.0;
    XPLMWorldToLocal(pkg.dblOriginLat, pkg.dblOriginLon, 0.0, &dblOriginX, &dblOriginY, &dblOriginZ);
    // The simulator's local frame is metres to well under a per cent this near its reference: a quarter
    // more than the degree box's reach, and 100 m, hold every aircraft that box would.
    const double dblBound =
        1.25 * (dblWiden + static_cast<double>(pkg.fltAvoidClearance) + dblBoxRadius) + 100.0;
    for (const GroundAircraft& ground : vctGround) {
        if (!ground.bPlaced && !InLocalBox(ground, dblBound, dblOriginX, dblOriginZ)) {
            continue;  // far from every route: not even converted to degrees
        }
        double dblLat = 0.0, dblLon = 0.0;
        if (!PlaceOnEarth(ground, &dblLat, &dblLon) || !InDegreeBox(ground, dblLat, dblLon, pkg)) {
            continue;  // far from every route: no trigonometry spent on it
        }
        Aircraft aircraft;
        if (!ToLocal(dblLat, dblLon, &aircraft.dblX, &aircraft.dblY) || !std::isfinite(aircraft.dblX) ||
            !std::isfinite(aircraft.dblY)) {
            continue;
        }
        aircraft.dblRadius = ground.dblHalfSize + static_cast<double>(pkg.fltAvoidClearance);
        aircraft.dblEast = ground.dblEast;
        aircraft.dblNorth = ground.dblNorth;
        aircraft.bUser = ground.source == AircraftSource::User;
        if (Near(boxAll, aircraft)) {
            vctAircraft.push_back(aircraft);
        }
    }
    return !vctAircraft.empty();
}

double AircraftAvoidance::BoxReach(const GroundAircraft& ground, const ObjectPackage& pkg) const {
    // Generous by the longest look-ahead and the aircraft's reach.
    return dblWiden + ground.dblHalfSize + static_cast<double>(pkg.fltAvoidClearance) +
           std::hypot(ground.dblEast, ground.dblNorth) * dblLongestBrakingTime + dblBoxRadius;
}

bool AircraftAvoidance::InLocalBox(const GroundAircraft& ground, double dblBound, double dblOriginX,
                                   double dblOriginZ) const {
    // |east| + |north| is never less than the speed: no root for each of 63 targets.
    const double dblSpeed = std::fabs(ground.dblEast) + std::fabs(ground.dblNorth);
    dblBound += 1.25 * (ground.dblHalfSize + dblSpeed * dblLongestBrakingTime);
    // Written so that a place that is no number is kept, for the checks after this one to decide on.
    return !(std::fabs(ground.dblSimX - dblOriginX) > dblBound) &&
           !(std::fabs(ground.dblSimZ - dblOriginZ) > dblBound);
}

bool AircraftAvoidance::InDegreeBox(const GroundAircraft& ground, double dblGroundLat, double dblGroundLon,
                                    const ObjectPackage& pkg) const {
    // In degrees of the package's origin; a degree of longitude is never shorter than at the box's edge
    // nearest a pole within a few km of it.
    const double dblLat = BoxReach(ground, pkg) * kDegreesPerMetre;
    const double dblLon = dblLat / dblCosOrigin;
    return std::fabs(dblGroundLat - pkg.dblOriginLat) <= dblLat &&
           std::fabs(dblGroundLon - pkg.dblOriginLon) <= dblLon;
}

bool AircraftAvoidance::Near(const Box& box, const Aircraft& aircraft) const {
    // A moving aircraft may come into reach within the longest braking time.
    const double dblReach = dblWiden + aircraft.dblRadius +
                            std::hypot(aircraft.dblEast, aircraft.dblNorth) * dblLongestBrakingTime;
    return aircraft.dblX >= box.dblMinX - dblReach && aircraft.dblX <= box.dblMaxX + dblReach &&
           aircraft.dblY >= box.dblMinY - dblReach && aircraft.dblY <= box.dblMaxY + dblReach;
}

void AircraftAvoidance::ClearAll(ObjectPackage& pkg) {
    for (AnimObj& obj : pkg.vctAnimObjs) {
        Unmark(obj);
    }
    for (Train& train : pkg.vctTrains) {
        if (!train.vctCars.empty()) {
            Unmark(train.vctCars.front());
        }
    }
    bMarked = false;
}

void AircraftAvoidance::Update(ObjectPackage& pkg, bool bOn) {
    bAircraftNear = false;
    if (!bOn) {
        if (bMarked) {
            ClearAll(pkg);
        }
        return;
    }
    if (!bPrepared || vctLines.size() != pkg.vctRoutes.size()) {
        Prepare(pkg);
    }
    bool bAnyNear = false;
    if (ReadAircraft(pkg)) {
        for (std::size_t r = 0; r < vctBoxes.size(); ++r) {
            vctNear[r] = 0;
            for (const Aircraft& aircraft : vctAircraft) {
                if (Near(vctBoxes[r], aircraft)) {
                    vctNear[r] = 1;
                    bAnyNear = true;
                    break;
                }
            }
        }
    }
    if (!bAnyNear) {
        if (bMarked) {
            ClearAll(pkg);
        }
        return;
    }
    bAircraftNear = true;
    bMarked = false;
    for (AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            Check(pkg, obj);
        }
    }
    for (Train& train : pkg.vctTrains) {
        if (!train.vctCars.empty()) {
            Check(pkg, train.vctCars.front());
        }
    }
}

void AircraftAvoidance::Check(const ObjectPackage& pkg, AnimObj& obj) {
    if (obj.ulRoute >= vctNear.size() || vctNear[obj.ulRoute] == 0) {
        Unmark(obj);
        return;
    }
    // The nearest room before any aircraft, where it stands and, for one that moves, where it will be by the
    // time the fastest object of the package could stand: a car starting from a stand sees it as soon as
    // one driving.
    double dblRoom = -1.0;
    bool bUser = false;
    for (const Aircraft& now : vctAircraft) {
        Aircraft ahead = now;
        ahead.dblX += now.dblEast * dblLongestBrakingTime;
        ahead.dblY += now.dblNorth * dblLongestBrakingTime;
        for (const Aircraft* aircraft : {&now, static_cast<const Aircraft*>(&ahead)}) {
            const double dblBefore = RoomBefore(pkg, obj, *aircraft);
            if (dblBefore >= 0.0 && (dblRoom < 0.0 || dblBefore < dblRoom)) {
                dblRoom = dblBefore;
                bUser = now.bUser;
            }
            if (now.dblEast == 0.0 && now.dblNorth == 0.0) {
                break;  // standing: both are one
            }
        }
    }
    obj.fltAvoidRoom = static_cast<float>(dblRoom);
    obj.bWaitingForAircraft = dblRoom >= 0.0;
    obj.bWaitingForUser = obj.bWaitingForAircraft && bUser;
    bMarked = bMarked || obj.bWaitingForAircraft;
}

double AircraftAvoidance::RoomBefore(const ObjectPackage& pkg, const AnimObj& obj,
                                     const Aircraft& aircraft) const {
    const std::vector<LegLine>& ownLines = vctLines[obj.ulRoute];
    if (obj.ulLeg >= ownLines.size() || ownLines[obj.ulLeg].bGondola) {
        return -1.0;  // hanging from its cable, the object is in no aircraft's way
    }
    const LegLine& own = ownLines[obj.ulLeg];
    // Where the object stands now, in local metres: on its leg, or on the curve into it.
    double dblX = 0.0;
    double dblY = 0.0;
    if (obj.bInCurve && obj.fltCurveLength > 0.0f) {
        const double t = std::clamp(obj.dblDistance / obj.fltCurveLength, 0.0, 1.0);
        const double dblLatA = Lerp(obj.dblCurveLat0, obj.dblCurveLat1, t);
        const double dblLonA = Lerp(obj.dblCurveLon0, obj.dblCurveLon1, t);
        const double dblLatB = Lerp(obj.dblCurveLat1, obj.dblCurveLat2, t);
        const double dblLonB = Lerp(obj.dblCurveLon1, obj.dblCurveLon2, t);
        ToLocal(Lerp(dblLatA, dblLatB, t), Lerp(dblLonA, dblLonB, t), &dblX, &dblY);
    } else {
        const double t = own.dblLength > 0.0 ? std::clamp(obj.dblDistance / own.dblLength, 0.0, 1.0) : 0.0;
        dblX = Lerp(own.dblFromX, own.dblToX, t);
        dblY = Lerp(own.dblFromY, own.dblToY, t);
    }

    const double dblSpeed = obj.fltSpeed;
    const double dblReach =
        dblSpeed * dblSpeed / (2.0 * kAvoidDeceleration) + aircraft.dblRadius + kLookMargin;
    // The path is never shorter than the straight line: an aircraft further than the look-ahead plus its
    // radius is out of reach along any path.
    const double dblAwayX = aircraft.dblX - dblX;
    const double dblAwayY = aircraft.dblY - dblY;
    const double dblOutOfReach = dblReach + aircraft.dblRadius;
    if (dblAwayX * dblAwayX + dblAwayY * dblAwayY > dblOutOfReach * dblOutOfReach) {
        return -1.0;
    }
    double dblLength = 0.0;
    double dblEntry = EntryAlong(dblX, dblY, own.dblToX, own.dblToY, aircraft.dblX, aircraft.dblY,
                                 aircraft.dblRadius, true, &dblLength);
    if (dblEntry >= 0.0) {
        return dblEntry <= dblReach ? dblEntry : -1.0;
    }
    double dblAhead = dblLength;

    // Then the legs it will drive: the next one (its branch already decided), and on along that route.
    std::size_t ulRoute = obj.ulNextRoute;
    std::size_t ulLeg = obj.ulNextLeg;
    for (int intLegs = 0; intLegs < kMostLegsAhead && dblAhead <= dblReach; ++intLegs) {
        if (ulRoute == AnimObj::NoIndex || ulRoute >= vctLines.size() || ulLeg >= vctLines[ulRoute].size()) {
            break;
        }
        const LegLine& line = vctLines[ulRoute][ulLeg];
        if (line.bGondola) {
            dblAhead += line.dblLength;
        } else {
            dblEntry = EntryAlong(line.dblFromX, line.dblFromY, line.dblToX, line.dblToY, aircraft.dblX,
                                  aircraft.dblY, aircraft.dblRadius, false, &dblLength);
            if (dblEntry >= 0.0) {
                return dblAhead + dblEntry <= dblReach ? dblAhead + dblEntry : -1.0;
            }
            dblAhead += dblLength;
        }
        const Route& route = pkg.vctRoutes[ulRoute];
        const std::size_t ulCount = route.vctLegs.size();
        if (route.bHighway && ulLeg + 1 >= ulCount) {
            break;  // the end of a one-way route
        }
        ulLeg = (ulLeg + 1) % ulCount;
    }
    return -1.0;
}
