#include "anim/GiveWay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "anim/AircraftAvoidance.h"
#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "common/Logging.h"
#include "objects/ObjectPackage.h"

namespace {

// Looked at beyond the braking distance and the stand-off, metres, as for aircraft.
constexpr double kLookMargin = 10.0;
// At most this many legs are looked along.
constexpr int kMostLegsAhead = 64;
// Shorter legs are points and cross nothing, metres.
constexpr double kPointLength = 1.0e-6;
// More crossings than this in one package are not looked for: a package of thousands of legs piled on one
// spot must not cost its activation all pairs of them.
constexpr std::size_t kMostCrossings = 65536;
// A released object drives this far beyond its look-ahead before it gives way again, metres.
constexpr double kReleaseDistance = 20.0;
// Metres beyond its line, besides what it drives in a frame, that an object braking for a crossing may seem
// to need: it keeps within half a frame's drive of its room, so it still counts as able to stand.
constexpr double kPastStopping = 0.5;

struct Interval {
    double dblLow = HUGE_VAL;
    double dblHigh = -HUGE_VAL;
    bool Empty() const { return dblLow > dblHigh; }
    void Join(const Interval& other) {
        if (!other.Empty()) {
            dblLow = std::min(dblLow, other.dblLow);
            dblHigh = std::max(dblHigh, other.dblHigh);
        }
    }
};

// The u where lo <= a0 + u da <= hi, cut down from *interval.
void Clip(double dblA0, double dblDa, double dblLo, double dblHi, Interval* interval) {
    if (std::fabs(dblDa) < 1.0e-12) {
        if (dblA0 < dblLo || dblA0 > dblHi) {
            *interval = Interval();
        }
        return;
    }
    double dblU0 = (dblLo - dblA0) / dblDa;
    double dblU1 = (dblHi - dblA0) / dblDa;
    if (dblU0 > dblU1) {
        std::swap(dblU0, dblU1);
    }
    interval->dblLow = std::max(interval->dblLow, dblU0);
    interval->dblHigh = std::min(interval->dblHigh, dblU1);
}

// The u where P + u d (d a unit vector) lies within r of C.
Interval NearPoint(double dblPX, double dblPY, double dblDX, double dblDY, double dblCX, double dblCY,
                   double dblRadius) {
    const double dblWX = dblPX - dblCX;
    const double dblWY = dblPY - dblCY;
    const double b = dblWX * dblDX + dblWY * dblDY;
    const double c = dblWX * dblWX + dblWY * dblWY - dblRadius * dblRadius;
    const double dblDisc = b * b - c;
    Interval interval;
    if (dblDisc >= 0.0) {
        interval.dblLow = -b - std::sqrt(dblDisc);
        interval.dblHigh = -b + std::sqrt(dblDisc);
    }
    return interval;
}

// The stretch of segment P0-P1 (metres from P0) within r of segment Q0-Q1. The distance to a segment is
// convex along a line, so the stretch is one interval: the union of the parts near either end of Q and
// the part beside it.
Interval NearSegment(const double* p, const double* q, double dblRadius) {
    const double dblLength = std::hypot(p[2] - p[0], p[3] - p[1]);
    if (dblLength < kPointLength) {
        return Interval();
    }
    const double dblDX = (p[2] - p[0]) / dblLength;
    const double dblDY = (p[3] - p[1]) / dblLength;
    Interval near = NearPoint(p[0], p[1], dblDX, dblDY, q[0], q[1], dblRadius);
    near.Join(NearPoint(p[0], p[1], dblDX, dblDY, q[2], q[3], dblRadius));
    const double dblQLength = std::hypot(q[2] - q[0], q[3] - q[1]);
    if (dblQLength >= kPointLength) {
        const double dblEX = (q[2] - q[0]) / dblQLength;
        const double dblEY = (q[3] - q[1]) / dblQLength;
        const double dblWX = p[0] - q[0];
        const double dblWY = p[1] - q[1];
        Interval beside{-HUGE_VAL, HUGE_VAL};
        Clip(dblWX * dblEX + dblWY * dblEY, dblDX * dblEX + dblDY * dblEY, 0.0, dblQLength, &beside);
        Clip(dblWY * dblEX - dblWX * dblEY, dblDY * dblEX - dblDX * dblEY, -dblRadius, dblRadius, &beside);
        near.Join(beside);
    }
    near.dblLow = std::max(near.dblLow, 0.0);
    near.dblHigh = std::min(near.dblHigh, dblLength);
    return near;
}

double BrakingDistance(double dblSpeed) {
    return dblSpeed * dblSpeed / (2.0 * kAvoidDeceleration);
}

void Unmark(AnimObj& obj) {
    obj.fltGiveWayRoom = -1.0f;
    obj.fltGiveWayWait = 0.0f;
}

}  // namespace

void GiveWay::Reset() {
    bPrepared = false;
}

void GiveWay::Prepare(const ObjectPackage& pkg) {
    // Every leg's ends in local metres (from x, from y, to x, to y), per route; gondola legs hang above the
    // roads and cross none.
    std::vector<std::vector<double>> vctLegXY(pkg.vctRoutes.size());
    double dblTopSpeed = 1.0;  // m/s: objects start at 1
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        for (const AnimLeg& leg : pkg.vctRoutes[r].vctLegs) {
            double xy[4] = {0.0, 0.0, 0.0, 0.0};
            ToLocal(leg.dblFromLat, leg.dblFromLon, &xy[0], &xy[1]);
            ToLocal(leg.dblToLat, leg.dblToLon, &xy[2], &xy[3]);
            vctLegXY[r].insert(vctLegXY[r].end(), xy, xy + 4);
            dblTopSpeed = std::max(dblTopSpeed, static_cast<double>(leg.general.fltSpeed));
        }
    }
    dblLongestReach = BrakingDistance(dblTopSpeed) + kGiveWayStandOff + kLookMargin;
    FindCrossings(pkg, vctLegXY);

    vctLegLength.assign(pkg.vctRoutes.size(), {});
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        for (const AnimLeg& leg : pkg.vctRoutes[r].vctLegs) {
            vctLegLength[r].push_back(leg.dblLength);
        }
    }
    // Each leg's crossings together, by where it meets them.
    vctLegFirst.assign(pkg.vctRoutes.size(), {});
    std::size_t ulCount = 0;
    std::vector<std::vector<std::size_t>> vctPerLeg(pkg.vctRoutes.size());
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        vctPerLeg[r].assign(pkg.vctRoutes[r].vctLegs.size() + 1, 0);
    }
    for (const Crossing& crossing : vctCrossings) {
        for (const Side& side : crossing.sides) {
            ++vctPerLeg[side.ulRoute][side.ulLeg];
        }
    }
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        std::vector<std::size_t>& first = vctLegFirst[r];
        first.resize(vctPerLeg[r].size());
        for (std::size_t l = 0; l < first.size(); ++l) {
            first[l] = ulCount;
            ulCount += vctPerLeg[r][l];
            vctPerLeg[r][l] = first[l];  // from here on: the next free entry of the leg
        }
    }
    vctLegCrossings.assign(ulCount, LegCrossing{0.0, 0.0, 0});
    for (std::size_t c = 0; c < vctCrossings.size(); ++c) {
        for (const Side& side : vctCrossings[c].sides) {
            vctLegCrossings[vctPerLeg[side.ulRoute][side.ulLeg]++] =
                LegCrossing{side.dblEntry, side.dblExit, c};
        }
    }
    for (std::size_t r = 0; r < vctLegFirst.size(); ++r) {
        for (std::size_t l = 0; l + 1 < vctLegFirst[r].size(); ++l) {
            std::sort(vctLegCrossings.begin() + static_cast<std::ptrdiff_t>(vctLegFirst[r][l]),
                      vctLegCrossings.begin() + static_cast<std::ptrdiff_t>(vctLegFirst[r][l + 1]),
                      [](const LegCrossing& a, const LegCrossing& b) { return a.dblEntry < b.dblEntry; });
        }
    }
    bPrepared = true;
}

void GiveWay::FindCrossings(const ObjectPackage& pkg, const std::vector<std::vector<double>>& vctLegXY) {
    struct Entry {
        double dblMinX, dblMaxX, dblMinY, dblMaxY;
        std::size_t ulRoute, ulLeg;
    };
    std::vector<Entry> vctEntries;
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        const std::vector<AnimLeg>& legs = pkg.vctRoutes[r].vctLegs;
        for (std::size_t l = 0; l < legs.size(); ++l) {
            const double* xy = &vctLegXY[r][4 * l];
            if (legs[l].general.bGondola || !std::isfinite(xy[0] + xy[1] + xy[2] + xy[3])) {
                continue;
            }
            vctEntries.push_back(Entry{std::min(xy[0], xy[2]) - kGiveWayHalfWidth,
                                       std::max(xy[0], xy[2]) + kGiveWayHalfWidth, std::min(xy[1], xy[3]),
                                       std::max(xy[1], xy[3]), r, l});
        }
    }
    // A sweep from west to east: only legs whose boxes overlap are measured against each other.
    std::sort(vctEntries.begin(), vctEntries.end(),
              [](const Entry& a, const Entry& b) { return a.dblMinX < b.dblMinX; });
    vctCrossings.clear();
    for (std::size_t i = 0; i < vctEntries.size(); ++i) {
        const Entry& a = vctEntries[i];
        for (std::size_t j = i + 1; j < vctEntries.size() && vctEntries[j].dblMinX <= a.dblMaxX; ++j) {
            const Entry& b = vctEntries[j];
            if (a.ulRoute == b.ulRoute || b.dblMinY > a.dblMaxY + 2.0 * kGiveWayHalfWidth ||
                a.dblMinY > b.dblMaxY + 2.0 * kGiveWayHalfWidth) {
                continue;
            }
            if (vctCrossings.size() >= kMostCrossings) {
                Logger.Warning("More than " + std::to_string(kMostCrossings) +
                               " places where roads of different routes meet; traffic gives way at the "
                               "first of them only");
                return;
            }
            const double* p = &vctLegXY[a.ulRoute][4 * a.ulLeg];
            const double* q = &vctLegXY[b.ulRoute][4 * b.ulLeg];
            const Interval onA = NearSegment(p, q, kGiveWayHalfWidth);
            const Interval onB = NearSegment(q, p, kGiveWayHalfWidth);
            if (onA.Empty() || onB.Empty()) {
                continue;
            }
            // Where along each leg, as the leg measures itself (it may differ a little from the flat
            // local distance).
            const double dblScaleA = pkg.vctRoutes[a.ulRoute].vctLegs[a.ulLeg].dblLength /
                                     std::max(std::hypot(p[2] - p[0], p[3] - p[1]), kPointLength);
            const double dblScaleB = pkg.vctRoutes[b.ulRoute].vctLegs[b.ulLeg].dblLength /
                                     std::max(std::hypot(q[2] - q[0], q[3] - q[1]), kPointLength);
            Crossing crossing;
            crossing.sides[0] = Side{a.ulRoute, a.ulLeg, onA.dblLow * dblScaleA, onA.dblHigh * dblScaleA};
            crossing.sides[1] = Side{b.ulRoute, b.ulLeg, onB.dblLow * dblScaleB, onB.dblHigh * dblScaleB};
            vctCrossings.push_back(crossing);
        }
    }
}

bool GiveWay::HoldsSpawn(std::size_t ulRoute) const {
    if (!bPrepared || ulRoute >= vctLegFirst.size() || vctLegFirst[ulRoute].size() < 2) {
        return false;
    }
    for (std::size_t i = vctLegFirst[ulRoute][0]; i < vctLegFirst[ulRoute][1]; ++i) {
        const LegCrossing& leg = vctLegCrossings[i];
        if (leg.dblEntry > kGiveWayStandOff) {
            break;
        }
        const Crossing& crossing = vctCrossings[leg.ulCrossing];
        // Another route holds it, or waits for it: a new object would be the one that keeps it from its turn.
        if ((crossing.ulOwner != kNone && crossing.ulOwner != ulRoute) ||
            (crossing.ulWaiter != kNone && crossing.ulWaiter != ulRoute)) {
            return true;
        }
    }
    return false;
}

void GiveWay::ClearAll(ObjectPackage& pkg) {
    for (AnimObj& obj : pkg.vctAnimObjs) {
        Unmark(obj);
    }
    for (Train& train : pkg.vctTrains) {
        if (!train.vctCars.empty()) {
            Unmark(train.vctCars.front());
        }
    }
    for (Crossing& crossing : vctCrossings) {
        crossing.ulOwner = crossing.ulWaiter = crossing.ulIntruder = kNone;
    }
    bMarked = false;
}

void GiveWay::Update(ObjectPackage& pkg, bool bOn, double dblDt) {
    if (!bOn) {
        if (bMarked) {
            ClearAll(pkg);
        }
        return;
    }
    if (!bPrepared || vctLegFirst.size() != pkg.vctRoutes.size()) {
        Prepare(pkg);
    }
    if (vctCrossings.empty()) {
        return;
    }
    dblFrameDt = std::max(dblDt, 0.0);
    dblClock += dblFrameDt;
    bMarked = true;
    // First where everything stands, so that the crossings held are known before anyone asks for one.
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            Occupy(pkg, obj, 0.0);
        }
    }
    for (const Train& train : pkg.vctTrains) {
        for (std::size_t c = 0; c < train.vctCars.size(); ++c) {
            // Between its cars a train is no gap to drive into.
            const double dblToCarAhead =
                c > 0 && c - 1 < train.vctSpacings.size() ? train.vctSpacings[c - 1] : 0.0;
            Occupy(pkg, train.vctCars[c], dblToCarAhead);
        }
    }
    for (AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            Decide(pkg, obj, dblDt);
        }
    }
    for (Train& train : pkg.vctTrains) {
        if (!train.vctCars.empty()) {
            Decide(pkg, train.vctCars.front(), dblDt);
        }
    }
    EndFrame();
}

double GiveWay::AlongOf(const AnimObj& obj) {
    if (obj.bInCurve && obj.fltCurveLength > 0.0f) {
        // The curve runs from its offset before the waypoint to its offset after it, on this leg.
        const double t = std::clamp(obj.dblDistance / obj.fltCurveLength, 0.0, 1.0);
        return (2.0 * t - 1.0) * obj.fltCurveOffset;
    }
    return obj.dblDistance;
}

void GiveWay::Occupy(const ObjectPackage& pkg, const AnimObj& obj, double dblAhead) {
    if (obj.ulRoute >= vctLegFirst.size() || obj.ulLeg + 1 >= vctLegFirst[obj.ulRoute].size()) {
        return;
    }
    const std::vector<std::size_t>& first = vctLegFirst[obj.ulRoute];
    const std::size_t ulLegs = first.size() - 1;
    const std::size_t ulBefore = (obj.ulLeg + ulLegs - 1) % ulLegs;
    const bool bBefore =
        (obj.ulLeg > 0 || !pkg.vctRoutes[obj.ulRoute].bHighway) && first[ulBefore] != first[ulBefore + 1];
    if (dblAhead <= 0.0 && first[obj.ulLeg] == first[obj.ulLeg + 1] && !bBefore) {
        return;  // most objects, most of the time
    }
    const double dblAlong = AlongOf(obj);
    // A train's car holds the way up to the car ahead of it, on into the next leg.
    const double dblLeft = vctLegLength[obj.ulRoute][obj.ulLeg] - dblAlong;
    if (dblAhead > dblLeft && obj.ulNextRoute < vctLegFirst.size() &&
        obj.ulNextLeg + 1 < vctLegFirst[obj.ulNextRoute].size()) {
        OccupyLeg(obj.ulNextRoute, obj.ulNextLeg, -dblLeft, dblAhead, obj.ulRoute);
    }
    if (first[obj.ulLeg] == first[obj.ulLeg + 1] && !bBefore) {
        return;  // most objects, most of the time
    }
    OccupyLeg(obj.ulRoute, obj.ulLeg, dblAlong, dblAhead, obj.ulRoute);
    // Just past the waypoint (or rounding it), its rear may still stand in a crossing of the leg before.
    if (bBefore && dblAlong < kGiveWayClear) {
        OccupyLeg(obj.ulRoute, ulBefore, vctLegLength[obj.ulRoute][ulBefore] + dblAlong, 0.0, obj.ulRoute);
    }
}

void GiveWay::OccupyLeg(std::size_t ulRoute, std::size_t ulLeg, double dblAlong, double dblAhead,
                        std::size_t ulOwnRoute) {
    for (std::size_t i = vctLegFirst[ulRoute][ulLeg]; i < vctLegFirst[ulRoute][ulLeg + 1]; ++i) {
        const LegCrossing& leg = vctLegCrossings[i];
        if (leg.dblEntry > dblAlong + dblAhead) {
            break;  // by entry: the rest lie ahead
        }
        if (dblAlong > leg.dblExit + kGiveWayClear) {
            continue;
        }
        Crossing& crossing = vctCrossings[leg.ulCrossing];
        if (crossing.ulOwner == kNone) {
            crossing.ulOwner = ulOwnRoute;
            crossing.dblSince = dblClock;
        }
        if (crossing.ulOwner == ulOwnRoute) {
            ++crossing.intHolders;
        } else {
            crossing.ulIntruderNow = ulOwnRoute;
        }
    }
}

void GiveWay::Decide(ObjectPackage& pkg, AnimObj& obj, double dblDt) {
    double dblRoom = -1.0;
    if (obj.dblGiveWayFreeUntil < obj.dblDistTravelled) {
        dblRoom = Ask(pkg, obj);
    }
    if (dblRoom < 0.0) {
        obj.fltGiveWayWait = 0.0f;
    } else {
        obj.fltGiveWayWait += static_cast<float>(std::max(dblDt, 0.0));
        if (obj.fltGiveWayWait >= kGiveWayRelease) {
            // Held in a ring of crossings, or by traffic that never ends: drives on regardless.
            obj.dblGiveWayFreeUntil = obj.dblDistTravelled + dblLongestReach + kReleaseDistance;
            obj.fltGiveWayWait = 0.0f;
            dblRoom = -1.0;
        }
    }
    obj.fltGiveWayRoom = static_cast<float>(dblRoom);
}

double GiveWay::Ask(const ObjectPackage& pkg, const AnimObj& obj) {
    if (obj.ulRoute >= vctLegFirst.size() || obj.ulLeg + 1 >= vctLegFirst[obj.ulRoute].size()) {
        return -1.0;
    }
    const double dblReach = BrakingDistance(obj.fltSpeed) + kGiveWayStandOff + kLookMargin;
    const std::vector<std::size_t>& first = vctLegFirst[obj.ulRoute];
    if (first[obj.ulLeg] == first[obj.ulLeg + 1] && !obj.bInCurve &&
        vctLegLength[obj.ulRoute][obj.ulLeg] - obj.dblDistance > dblReach) {
        return -1.0;  // nothing to meet on the rest of a long leg: most objects, most of the time
    }
    // The crossings of its own leg still ahead of it, then those of the legs it will drive.
    double dblOffset = -AlongOf(obj);  // metres from the object to the start of the leg walked
    std::size_t ulRoute = obj.ulRoute;
    std::size_t ulLeg = obj.ulLeg;
    for (int intLegs = 0; intLegs < kMostLegsAhead; ++intLegs) {
        for (std::size_t i = vctLegFirst[ulRoute][ulLeg]; i < vctLegFirst[ulRoute][ulLeg + 1]; ++i) {
            const LegCrossing& leg = vctLegCrossings[i];
            const double dblAhead = dblOffset + leg.dblEntry;
            if (dblAhead > dblReach) {
                return -1.0;
            }
            if (dblAhead > 0.0 && !Grant(vctCrossings[leg.ulCrossing], obj, dblAhead)) {
                return std::max(dblAhead - kGiveWayStandOff, 0.0);
            }
        }
        dblOffset += vctLegLength[ulRoute][ulLeg];
        if (dblOffset > dblReach) {
            return -1.0;
        }
        if (intLegs == 0) {
            ulRoute = obj.ulNextRoute;
            ulLeg = obj.ulNextLeg;
        } else {
            const Route& route = pkg.vctRoutes[ulRoute];
            if (route.bHighway && ulLeg + 1 >= route.vctLegs.size()) {
                return -1.0;  // the end of a one-way route
            }
            ulLeg = (ulLeg + 1) % route.vctLegs.size();
        }
        if (ulRoute >= vctLegFirst.size() || ulLeg + 1 >= vctLegFirst[ulRoute].size()) {
            return -1.0;
        }
    }
    return -1.0;
}

bool GiveWay::Grant(Crossing& crossing, const AnimObj& obj, double dblAhead) {
    if (crossing.ulOwner == kNone) {
        crossing.ulOwner = obj.ulRoute;
        crossing.dblSince = dblClock;
    }
    if (crossing.ulOwner != obj.ulRoute) {
        if (crossing.ulWaiterNow == kNone) {
            crossing.ulWaiterNow = obj.ulRoute;
        }
        return false;
    }
    // Another route's object in it, or one that has waited while this route had its turn: only the objects
    // that could not stand before it still drive in.
    const bool bClosing = crossing.ulIntruder != kNone ||
                          (crossing.ulWaiter != kNone && dblClock - crossing.dblSince >= kGiveWayTurn);
    if (bClosing && CanStandBefore(obj, dblAhead - kGiveWayStandOff)) {
        return false;
    }
    ++crossing.intHolders;
    return true;
}

bool GiveWay::CanStandBefore(const AnimObj& obj, double dblRoom) const {
    // As AnimObj::BrakeForRoom brakes: driving this frame at its speed, then losing the deceleration a frame.
    const double dblFrameDrive = obj.fltSpeed * dblFrameDt;
    if (obj.fltGiveWayRoom >= 0.0f) {
        // Already braking for a line it was refused: it keeps within a frame's drive of its room, and must go
        // on standing.
        return BrakingDistance(obj.fltSpeed) <= dblRoom + dblFrameDrive + kPastStopping;
    }
    return BrakingDistance(obj.fltSpeed) + 0.5 * dblFrameDrive <= dblRoom;
}

void GiveWay::EndFrame() {
    for (Crossing& crossing : vctCrossings) {
        if (crossing.intHolders == 0) {
            // The owner's last object has left: the crossing goes to a route inside it or waiting for it.
            const std::size_t ulNext =
                crossing.ulIntruderNow != kNone ? crossing.ulIntruderNow : crossing.ulWaiterNow;
            if (ulNext != crossing.ulOwner) {
                crossing.ulOwner = ulNext;
                crossing.dblSince = dblClock;
            }
        }
        crossing.ulWaiter = crossing.ulWaiterNow;
        crossing.ulIntruder = crossing.ulIntruderNow;
        crossing.ulWaiterNow = crossing.ulIntruderNow = kNone;
        crossing.intHolders = 0;
    }
}
