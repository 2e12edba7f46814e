#include "anim/AnimObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/AircraftAvoidance.h"
#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "objects/ObjectPackage.h"

namespace {

// Samples used to measure a curve's length.
constexpr int kCurveSamples = 100;
// Speed an object brakes to before a waypoint that will hold it, m/s; the constant is 0.1².
constexpr float kCreepSpeed = 0.1f;
constexpr double kCreepSpeedSquared = 0.010000000000000002;
// Deceleration beyond which braking for a stop ahead starts, m/s² (negative: braking).
constexpr double kStopBrakeThreshold = -4.0;
// Limits of the acceleration chosen to reach a leg's speed, m/s².
constexpr double kMinAccel = 2.0;
constexpr double kMaxAccel = 10.0;
// Shortest distance used as the room to change speed in, metres (no division by zero at a leg's end).
constexpr double kMinRoom = 0.1;
// A carry below this is not worth a second pass, metres.
constexpr double kMinCarry = 0.01;
// The object's own values in the list handed to its instance.
constexpr std::size_t kObjValueCount = 10;
// An object counts as at the start of its curve up to this distance, metres.
constexpr double kAtCurveStart = 0.01;
// Curve headings are worked out by series up to this angle between the points (radians, about 640 m) and
// below this latitude (degrees).
constexpr double kSeriesAngle = 1.0e-4;
constexpr double kLargestSeriesLat = 89.0;

const AnimLeg& LegAt(ObjectPackage& package, std::size_t ulRoute, std::size_t ulLeg) {
    return package.vctRoutes.at(ulRoute).vctLegs.at(ulLeg);
}

// MeasureSimpleCurveWorld of the curve out of leg from, through the memo of that leg: measured again only
// when the points are not exactly those of the last curve measured out of it.
double MeasureCurveFrom(const AnimLeg& from, double dblX0, double dblY0, double dblX1, double dblY1,
                        double dblX2, double dblY2) {
    AnimLeg::CurveMemo& memo = from.curveMemo;
    const double arrPoints[6] = {dblX0, dblY0, dblX1, dblY1, dblX2, dblY2};
    if (memo.dblLength >= 0.0 && std::equal(arrPoints, arrPoints + 6, memo.dblPoints)) {
        return memo.dblLength;
    }
    double dblLength = MeasureSimpleCurveWorld(dblX0, dblY0, dblX1, dblY1, dblX2, dblY2, kCurveSamples);
    std::copy(arrPoints, arrPoints + 6, memo.dblPoints);
    memo.dblLength = dblLength;
    return dblLength;
}

double Lerp(double dblA, double dblB, double dblT) {
    return dblA + (dblB - dblA) * dblT;
}

}  // namespace

// Where the object stands after a pass, before it is drawn.
struct AnimObj::PassState {
    double dblLat = 0.0;
    double dblLon = 0.0;
    double dblAlt = 0.0;
    float fltPitch = 0.0f;
    float fltHeading = 0.0f;
};

AnimObj::AnimObj() : spObjValues(std::make_shared<std::vector<float>>(10, 0.0f)) {}

void AnimObj::SetOverrides(double dblStep, double faceLat, double faceLon) {
    dblForcedStep = dblStep + dblLeftover;
    dblFaceLat = faceLat;
    dblFaceLon = faceLon;
}

void AnimObj::SyncLegAndNextFromObj(const AnimObj& other) {
    dblCurveLat0 = other.dblCurveLat0;
    dblCurveLon0 = other.dblCurveLon0;
    dblCurveLat1 = other.dblCurveLat1;
    dblCurveLon1 = other.dblCurveLon1;
    dblCurveLat2 = other.dblCurveLat2;
    dblCurveLon2 = other.dblCurveLon2;
    dblCurveSecLat1 = other.dblCurveSecLat1;
    dblCurveTanLat1 = other.dblCurveTanLat1;
    dblCurveAlt0 = other.dblCurveAlt0;
    dblCurveAlt2 = other.dblCurveAlt2;
    fltCurveHeading0 = other.fltCurveHeading0;
    fltCurveHeading2 = other.fltCurveHeading2;
    fltCurvePitch0 = other.fltCurvePitch0;
    fltCurvePitch2 = other.fltCurvePitch2;
    fltCurveLength = other.fltCurveLength;
    fltCurveOffset = other.fltCurveOffset;
    ulRoute = other.ulRoute;
    ulLeg = other.ulLeg;
    ulNextRoute = other.ulNextRoute;
    ulNextLeg = other.ulNextLeg;
    bInCurve = other.bInCurve;
}

void AnimObj::SetLeg(ObjectPackage& package, std::size_t route, std::size_t leg) {
    const Route& current = package.vctRoutes.at(route);
    const AnimLeg& entered = current.vctLegs.at(leg);
    ulRoute = route;
    ulLeg = leg;

    std::size_t ulLegCount = current.vctLegs.size();
    if (current.bHighway && leg + 1 >= ulLegCount) {
        ulNextRoute = NoIndex;
        ulNextLeg = NoIndex;
    } else {
        ulNextRoute = route;
        ulNextLeg = (leg + 1) % ulLegCount;
    }

    if (ulNextRoute != NoIndex) {
        // The branch of the waypoint at the end of the entered leg is decided now, once per visit.
        int intBranch = LegAt(package, ulNextRoute, ulNextLeg).GetBranch();
        if (intBranch != -1) {
            std::size_t ulBranchRoute = static_cast<std::size_t>(intBranch);
            // A branch to a route that does not exist is an error now, not a surprise at the waypoint.
            LegAt(package, ulBranchRoute, 0);
            ulNextRoute = ulBranchRoute;
            ulNextLeg = 0;
        }
    }

    entered.PerformDatarefUpdate(&package.vctDrefSteppers, spObjValues);
    dblDistance = 0.0;
    fltWaitTimer = 0.0f;

    if (fltCurveOffset != 0.0f) {
        // The curve computed for the transition into this leg is travelled now, from its start.
        bInCurve = true;
    } else {
        SetCurve(package);
    }
}

void AnimObj::SetCurve(ObjectPackage& package) {
    if (ulNextRoute == NoIndex || ulNextLeg == NoIndex) {
        // The last leg of a one-way route: nothing to turn into, the object runs to the leg's end.
        fltCurveOffset = 0.0f;
        fltCurveLength = 0.0f;
        return;
    }
    const AnimLeg& current = LegAt(package, ulRoute, ulLeg);
    const AnimLeg& next = LegAt(package, ulNextRoute, ulNextLeg);

    const LegCurve curve = CurveBetweenLegs(current, next);
    double dblStartDistance = current.dblLength - curve.dblOffset;
    double dblEndDistance = curve.dblOffset;
    current.GetPosition(&dblStartDistance, nullptr, nullptr, &dblCurveAlt0, &fltCurvePitch0,
                        &fltCurveHeading0);
    next.GetPosition(&dblEndDistance, nullptr, nullptr, &dblCurveAlt2, &fltCurvePitch2, &fltCurveHeading2);
    dblCurveLat0 = curve.dblLat0;
    dblCurveLon0 = curve.dblLon0;
    dblCurveLat1 = curve.dblLat1;
    dblCurveLon1 = curve.dblLon1;
    dblCurveLat2 = curve.dblLat2;
    dblCurveLon2 = curve.dblLon2;
    SetCurveLatitude();
    fltCurveLength = static_cast<float>(MeasureCurveFrom(current, dblCurveLon0, dblCurveLat0, dblCurveLon1,
                                                         dblCurveLat1, dblCurveLon2, dblCurveLat2));
    fltCurveOffset = curve.bTravelled ? static_cast<float>(curve.dblOffset) : 0.0f;
}

void AnimObj::GetNextCurveRadius(ObjectPackage& package) {
    if (ulRoute == NoIndex || ulLeg == NoIndex || ulNextRoute == NoIndex || ulNextLeg == NoIndex) {
        fltNextCurveOffset = 0.0f;
        return;
    }
    const AnimLeg& current = LegAt(package, ulRoute, ulLeg);
    const AnimLeg& next = LegAt(package, ulNextRoute, ulNextLeg);
    const LegCurve curve = CurveBetweenLegs(current, next);
    fltNextCurveOffset = curve.bTravelled ? static_cast<float>(curve.dblOffset) : 0.0f;
}

void AnimObj::ResetOverrides() {
    dblForcedStep = -1.0;
    dblFaceLat = -1000.0;
    dblFaceLon = -1000.0;
}

double AnimObj::DistanceAlongLegInCurve(double dblCurveDistance) const {
    double dblHalf = fltCurveLength / 2.0;
    if (!(dblHalf > 0.0)) {
        // A curve of no length (repeated waypoints): its end is already reached, nothing to divide.
        return dblCurveDistance > 0.0 ? fltCurveOffset : 0.0;
    }
    return std::max((dblCurveDistance - dblHalf) / dblHalf, 0.0) * fltCurveOffset;
}

// Inlined into Animate, its only caller: the call costs as much as a short pass.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline AnimObj::PassResult
AnimObj::RunPass(ObjectPackage& package, bool bNoDraw, double dblDt, double dblCarryIn,
                 const Outputs& outputs, double* dblCarryOut) {
    // SetLeg checked the route and leg, and the package's lists only grow.
    const Route& startRoute = package.vctRoutes[ulRoute];
    const AnimLeg& startLeg = startRoute.vctLegs[ulLeg];
    const std::size_t ulStartRoute = ulRoute;
    const std::size_t ulStartLeg = ulLeg;
    double dblStartLegLength = startLeg.dblLength;

    if (HoldAtCurveStart(package, startLeg, bNoDraw, dblDt, dblCarryIn >= 0.0, outputs)) {
        return PassResult::Held;
    }
    if (!(dblForcedStep > 0.0)) {
        // An object moved by a forced step (a train's car) goes as far as it is told, at the speed its
        // train gives it.
        AdjustSpeed(package, startRoute, startLeg, dblDt);
    }

    if (dblCarryIn < 0.0) {
        double dblStep = dblForcedStep > 0.0 ? dblForcedStep : static_cast<double>(fltSpeed) * dblDt;
        dblDistance += dblStep;
        dblDistTravelled += dblStep;
        if (outputs.stepOut != nullptr) {
            *outputs.stepOut = dblStep;
        }
    } else {
        // The overshoot carried over from the first pass is travelled now.
        dblDistance += dblCarryIn;
        dblDistTravelled += dblCarryIn;
    }

    // Only a fresh step was reported through stepOut, so only its overshoot is taken back out of it; the
    // carried distance of a second pass was never in it.
    double* stepToTrim = dblCarryIn < 0.0 ? outputs.stepOut : nullptr;
    PassState state;
    if (!bInCurve) {
        if (!AdvanceOnLeg(package, startLeg, stepToTrim, &state, dblCarryOut)) {
            return PassResult::Finished;
        }
    } else {
        AdvanceInCurve(package, stepToTrim, &state, dblCarryOut);
    }
    // The overshoot past a leg's or curve's end is not travelled unless a further pass carries it on: the
    // distance travelled handed to the instance is that of the point it is drawn at, never ahead of it.
    dblDistTravelled -= std::max(*dblCarryOut, 0.0);

    if (!bNoDraw) {
        // Still on the leg it started on (as mostly): that leg is drawn without looking it up again.
        const AnimLeg* pLegNow = ulRoute == ulStartRoute && ulLeg == ulStartLeg ? &startLeg : nullptr;
        Draw(package, state, pLegNow, dblStartLegLength, outputs);
    }
    ResetOverrides();
    return PassResult::Moved;
}

// Inlined into the loop over all objects as well: there the call would cost as much as a short pass.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool
AnimObj::AnimateHere(ObjectPackage& package, bool bNoDraw, double dblDt, double* stepOut, double* latOut,
                     double* lonOut, float* headingOut, double dblViewLat, double dblViewLon) {
    if (!bActive) {
        ResetOverrides();
        return false;
    }
    Outputs outputs{stepOut, latOut, lonOut, headingOut, dblViewLat, dblViewLon};
    double dblCarry = -1.0;
    PassResult result = RunPass(package, bNoDraw, dblDt, -1.0, outputs, &dblCarry);
    if (result == PassResult::Finished) {
        return false;
    }
    if (result == PassResult::Moved && dblCarry > kMinCarry && bActive) {
        // The overshoot past a leg's or curve's end is travelled in the same frame, at most once more.
        double dblCarryAgain = -1.0;
        if (RunPass(package, bNoDraw, dblDt, dblCarry, outputs, &dblCarryAgain) == PassResult::Finished) {
            return false;
        }
    }
    return true;
}

bool AnimObj::Animate(ObjectPackage& package, bool bNoDraw, double dblDt, double* stepOut, double* latOut,
                      double* lonOut, float* headingOut, double dblViewLat, double dblViewLon) {
    return AnimateHere(package, bNoDraw, dblDt, stepOut, latOut, lonOut, headingOut, dblViewLat, dblViewLon);
}

std::size_t AnimObj::AnimateFrom(ObjectPackage& package, std::size_t ulFrom, bool bNoDraw, double dblDt,
                                 double dblViewLat, double dblViewLon) {
    for (std::size_t i = ulFrom; i < package.vctAnimObjs.size(); ++i) {
        AnimObj& obj = package.vctAnimObjs[i];
        if (obj.bActive && !obj.AnimateHere(package, bNoDraw, dblDt, nullptr, nullptr, nullptr, nullptr,
                                            dblViewLat, dblViewLon)) {
            return i;
        }
    }
    return package.vctAnimObjs.size();
}

inline bool AnimObj::HoldAtCurveStart(ObjectPackage& package, const AnimLeg& leg, bool bNoDraw, double dblDt,
                                      bool bCarrying, const Outputs& outputs) {
    if (!bInCurve || dblDistance > kAtCurveStart || leg.CanGo(fltWaitTimer) || dblForcedStep > 0.0) {
        return false;
    }
    // Held: stands at the curve start and is not redrawn, so it stays where it was last drawn. Only the
    // first held frame tells its instance that it stands (speed 0), or draws it there when it was never
    // shown (its object still loading when it came to stand).
    fltSpeed = 0.0f;
    fltAccel = 0.0f;
    fltWaitTimer += static_cast<float>(dblDt);
    if (!bNoDraw && (!bHolding || !IsShown(package))) {
        ShowStanding(package, outputs.viewLat, outputs.viewLon);
    }
    bHolding = true;
    dblForcedStep = -1.0;
    if (outputs.latOut != nullptr) {
        *outputs.latOut = dblCurveLat0;
    }
    if (outputs.lonOut != nullptr) {
        *outputs.lonOut = dblCurveLon0;
    }
    if (outputs.headingOut != nullptr) {
        *outputs.headingOut = fltCurveHeading0;
    }
    if (outputs.stepOut != nullptr && !bCarrying) {
        *outputs.stepOut = 0.0;  // a carried pass keeps the step its first pass reported
    }
    return true;
}

// Inlined into every object's pass whatever the compiler's estimate of its size: the call costs more.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
AnimObj::AdjustSpeed(ObjectPackage& package, const Route& route, const AnimLeg& leg, double dblDt) {
    double dblTarget = leg.general.fltSpeed;
    bool bFollowBrake = fltFollowGap != -1.0f && fltSpeed > fltFollowSpeed;

    // The next leg is mostly on the same route, which is at hand.
    if (ulNextRoute != NoIndex &&
        !(ulNextRoute == ulRoute ? route.vctLegs : package.vctRoutes[ulNextRoute].vctLegs)[ulNextLeg].CanGo(
            0.0f)) {
        // The next waypoint will hold: arrive at creep speed. While in a curve only its second half counts,
        // mapped onto the equivalent distance along the leg.
        bool bConsider = true;
        double dblAlong = dblDistance;
        if (bInCurve) {
            if (dblDistance <= fltCurveLength / 2.0) {
                bConsider = false;
            } else {
                dblAlong = DistanceAlongLegInCurve(dblDistance);
            }
        }
        if (bConsider) {
            double dblRemaining = std::max(leg.dblLength - fltNextCurveOffset - dblAlong, kMinRoom);
            double dblSpeed = fltSpeed;
            double dblNeed = (kCreepSpeedSquared - dblSpeed * dblSpeed) / (2.0 * dblRemaining);
            if (dblNeed < kStopBrakeThreshold) {
                dblTarget = kCreepSpeed;
            } else if (fltAccel < 0.0f && !bFollowBraked) {
                dblTarget = kCreepSpeed;  // keep braking once started
            }
        }
    }

    double v = fltSpeed;
    double a = fltAccel;
    if (dblTarget == v) {
        v = dblTarget;
        a = 0.0;
    } else if (dblTarget > v && !bFollowBrake) {
        if (a <= 0.0) {
            double dblRoom = std::max(leg.dblLength - dblDistance, kMinRoom);
            a = std::clamp((dblTarget * dblTarget - v * v) / (2.0 * dblRoom), kMinAccel, kMaxAccel);
        }
        v += a * dblDt;
        if (v > dblTarget) {
            v = dblTarget;
            a = 0.0;
        }
    } else if (v > dblTarget && !bFollowBrake) {
        if (a >= 0.0) {
            double dblAlong = bInCurve ? DistanceAlongLegInCurve(dblDistance) : dblDistance;
            double dblRoom = std::max(leg.dblLength - fltNextCurveOffset - dblAlong, kMinRoom);
            a = std::clamp((dblTarget * dblTarget - v * v) / (2.0 * dblRoom), -kMaxAccel, kMaxAccel);
        }
        v += a * dblDt;
        if (v < dblTarget) {
            v = dblTarget;
            a = 0.0;
        }
    }
    if (bFollowBrake) {
        double dblFollow = fltFollowSpeed;
        a = (dblFollow * dblFollow - v * v) / (2.0 * std::max(static_cast<double>(fltFollowGap), kMinRoom));
        v = std::max(v + a * dblDt, 0.0);
        fltFollowGap = -1.0f;
        fltFollowSpeed = 0.0f;
        bFollowBraked = true;
    }
    if (fltAvoidRoom >= 0.0f || fltGiveWayRoom >= 0.0f) {
        const float fltRoom = fltAvoidRoom < 0.0f     ? fltGiveWayRoom
                              : fltGiveWayRoom < 0.0f ? fltAvoidRoom
                                                      : std::min(fltAvoidRoom, fltGiveWayRoom);
        BrakeForRoom(fltRoom, dblDt, &v, &a);
    }
    fltSpeed = static_cast<float>(v);
    fltAccel = static_cast<float>(a);
}

// Out of line and cold: only objects with an aircraft or a crossing to give way at on their path ahead come
// here, and the speed control above is inlined into every object's frame.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
void AnimObj::BrakeForRoom(double dblRoom, double dblDt, double* v, double* a) {
    // No faster than lets the object stand at the end of its room, braking evenly frame by frame: it moves
    // this frame at v and then loses kAvoidDeceleration * dt a frame, which takes v² / 2a + v dt / 2. The
    // continuous v = sqrt(2a room) would leave a last frame braking far harder than the rest.
    const double dblHalfStep = 0.5 * kAvoidDeceleration * std::max(dblDt, 0.0);
    double dblMost = std::sqrt(dblHalfStep * dblHalfStep + 2.0 * kAvoidDeceleration * dblRoom) - dblHalfStep;
    if (dblDt > 0.0) {
        dblMost = std::min(dblMost, dblRoom / dblDt);
    }
    if (*v > dblMost) {
        *v = dblMost;
        *a = -kAvoidDeceleration;
    }
}

inline bool AnimObj::AdvanceOnLeg(ObjectPackage& package, const AnimLeg& leg, double* stepToTrim,
                                  PassState* pState, double* dblCarryOut) {
    double dblCurveStart = leg.dblLength - fltCurveOffset;
    if (dblDistance >= dblCurveStart) {
        if (ulNextRoute == NoIndex && ulNextLeg == NoIndex) {
            bActive = false;  // ran off the end of a one-way route; not drawn again
            return false;
        }
        dblLeftover = dblDistance - dblCurveStart;
        if (stepToTrim != nullptr) {
            *stepToTrim -= dblLeftover;
        }
        *dblCarryOut = dblLeftover;
        dblDistance = 0.0;
        double dblAt = std::max(dblCurveStart - 0.01, 0.0);
        leg.GetPosition(&dblAt, &pState->dblLat, &pState->dblLon, &pState->dblAlt, &pState->fltPitch,
                        &pState->fltHeading);
        SetLeg(package, ulNextRoute, ulNextLeg);
        GetNextCurveRadius(package);
        fltAccel = 0.0f;
        bHolding = false;
        return true;
    }
    if (dblDistance < 0.0) {
        dblDistance = std::max(leg.dblLength - fltCurveLength - 0.01, 0.0);
    }
    dblLeftover = 0.0;
    leg.GetPosition(&dblDistance, &pState->dblLat, &pState->dblLon, &pState->dblAlt, &pState->fltPitch,
                    &pState->fltHeading);
    return true;
}

void AnimObj::AdvanceInCurve(ObjectPackage& package, double* stepToTrim, PassState* pState,
                             double* dblCarryOut) {
    if (dblDistance >= fltCurveLength || fltCurveOffset == 0.0f) {
        bInCurve = false;
        dblLeftover = dblDistance - fltCurveLength;
        if (stepToTrim != nullptr) {
            *stepToTrim -= dblLeftover;
        }
        *dblCarryOut = dblLeftover;
        // The curve's end lies this far along the leg that is now current.
        dblDistance = fltCurveOffset;
        pState->dblLat = dblCurveLat2;
        pState->dblLon = dblCurveLon2;
        pState->dblAlt = dblCurveAlt2;
        pState->fltPitch = fltCurvePitch2;
        pState->fltHeading = fltCurveHeading2;
        if (ulNextRoute != NoIndex) {
            SetCurve(package);
        }
        return;
    }
    CurvePoint(dblDistance / fltCurveLength, pState);
    dblLeftover = 0.0;
}

void AnimObj::SetCurveLatitude() {
    double dblPhi = dblCurveLat1 * kDegToRad;
    // Near the poles the Mercator latitudes grow too fast for the series: the heading is worked out whole.
    dblCurveSecLat1 = std::fabs(dblCurveLat1) < kLargestSeriesLat ? 1.0 / std::cos(dblPhi) : std::nan("");
    dblCurveTanLat1 = std::tan(dblPhi);
}

double AnimObj::CurveHeading(double dblLatA, double dblLonA, double dblLatB, double dblLonB) const {
    // From the point on the curve's first arm to the one on its second, the rhumb line GetWorldHeading
    // takes; a curve spans tens of metres, so the difference of their Mercator latitudes is their latitude
    // difference times the secant of their middle latitude, that from the secant and tangent at the control
    // point: good to about 1e-10, as good as the library's logarithm of two nearly equal tangents.
    double dblPhiA = dblLatA * kDegToRad;
    double dblPhiB = dblLatB * kDegToRad;
    double dblDeltaPhi = dblPhiB - dblPhiA;
    double dblOffset = 0.5 * (dblPhiA + dblPhiB) - dblCurveLat1 * kDegToRad;
    if (!(std::fabs(dblDeltaPhi) <= kSeriesAngle && std::fabs(dblOffset) <= kSeriesAngle &&
          std::isfinite(dblCurveSecLat1))) {
        return GetWorldHeading(dblLatA, dblLonA, dblLatB, dblLonB);
    }
    double dblDeltaPsi = dblDeltaPhi * dblCurveSecLat1 * (1.0 + dblCurveTanLat1 * dblOffset);
    return HeadingOfStep(LongitudeStep(dblLonA, dblLonB), dblDeltaPsi);
}

void AnimObj::CurvePoint(double t, PassState* pState) const {
    double dblLatA = Lerp(dblCurveLat0, dblCurveLat1, t);
    double dblLonA = Lerp(dblCurveLon0, dblCurveLon1, t);
    double dblLatB = Lerp(dblCurveLat1, dblCurveLat2, t);
    double dblLonB = Lerp(dblCurveLon1, dblCurveLon2, t);
    pState->dblLat = Lerp(dblLatA, dblLatB, t);
    pState->dblLon = Lerp(dblLonA, dblLonB, t);
    pState->dblAlt = Lerp(dblCurveAlt0, dblCurveAlt2, t);
    pState->fltPitch = static_cast<float>(Lerp(fltCurvePitch0, fltCurvePitch2, t));
    pState->fltHeading = static_cast<float>(CurveHeading(dblLatA, dblLonA, dblLatB, dblLonB));
}

AnimObj::WaitingFor AnimObj::WaitingNow() const {
    const bool bVehicle = fltGiveWayRoom >= 0.0f;
    if (bWaitingForAircraft && !(bVehicle && fltGiveWayRoom < fltAvoidRoom)) {
        return bWaitingForUser ? kWaitingForUser : kWaitingForAircraft;
    }
    return bVehicle ? kWaitingForVehicle : kWaitingForNothing;
}

inline void AnimObj::FillValues(ValueList& values) const {
    values[0] = static_cast<float>(dblDistTravelled);
    values[1] = fltSpeed;
    if (bWaitingForAircraft || fltGiveWayRoom >= 0.0f) {
        values[ValueCount - 2] = 1.0f;
        values[ValueCount - 1] = static_cast<float>(WaitingNow());
    } else {
        values[ValueCount - 2] = 0.0f;
        values[ValueCount - 1] = 0.0f;
    }
    const std::vector<float>& vctValues = *spObjValues;
    if (vctValues.size() >= kObjValueCount) {
        // A fixed count: a few moves, no call.
        std::memcpy(values.data() + 2, vctValues.data(), kObjValueCount * sizeof(float));
    } else {
        // A shorter list leaves the rest at zero.
        std::fill(values.begin() + 2, values.begin() + 2 + kObjValueCount, 0.0f);
        std::copy(vctValues.begin(), vctValues.end(), values.begin() + 2);
    }
}

inline void AnimObj::Draw(ObjectPackage& package, const PassState& state, const AnimLeg* pLegNow,
                          double dblStartLegLength, const Outputs& outputs) {
    ValueList values;
    FillValues(values);

    double dblHeading = state.fltHeading;
    const AnimLeg& legNow = pLegNow != nullptr ? *pLegNow : package.vctRoutes[ulRoute].vctLegs[ulLeg];
    if (legNow.general.bReverse) {
        dblHeading = ResolveHeading(dblHeading + 180.0);
    }
    if (dblFaceLat > -500.0) {
        dblHeading = GetWorldHeading(state.dblLat, state.dblLon, dblFaceLat, dblFaceLon);
    }
    // Kept within what it measures: the leg, or the curve while in one. A curve may be longer than the leg
    // it leads onto (the jump from a train route's end back to its first waypoint, a branch to a route that
    // starts elsewhere); held to the leg's length it would never reach its end.
    dblDistance =
        std::clamp(dblDistance, 0.0, bInCurve ? static_cast<double>(fltCurveLength) : dblStartLegLength);

    dblDrawnLat = state.dblLat;
    dblDrawnLon = state.dblLon;
    dblDrawnAlt = state.dblAlt;
    dblDrawnHeading = dblHeading;
    package.vctInstances.at(static_cast<std::size_t>(intInstance))
        .SetPosition(state.dblLat, state.dblLon, state.dblAlt, dblHeading, state.fltPitch, 0.0, values.data(),
                     outputs.viewLat, outputs.viewLon);

    if (outputs.latOut != nullptr) {
        *outputs.latOut = state.dblLat;
    }
    if (outputs.lonOut != nullptr) {
        *outputs.lonOut = state.dblLon;
    }
    if (outputs.headingOut != nullptr) {
        *outputs.headingOut = static_cast<float>(dblHeading);
    }
}

void AnimObj::Replace(ObjectPackage& package) const {
    if (!bActive || intInstance < 0) {
        return;
    }
    ValueList values;
    FillValues(values);
    package.vctInstances.at(static_cast<std::size_t>(intInstance)).Replace(values.data());
}

void AnimObj::DrawWhereItStands(ObjectPackage& package, double dblViewLat, double dblViewLon) {
    if (!bActive || intInstance < 0) {
        return;
    }
    const AnimLeg& leg = LegAt(package, ulRoute, ulLeg);
    PassState state;
    if (bInCurve && (dblDistance <= kAtCurveStart || !(fltCurveLength > 0.0f))) {
        state.dblLat = dblCurveLat0;
        state.dblLon = dblCurveLon0;
        state.dblAlt = dblCurveAlt0;
        state.fltPitch = fltCurvePitch0;
        state.fltHeading = fltCurveHeading0;
    } else if (bInCurve) {
        CurvePoint(std::min(dblDistance / fltCurveLength, 1.0), &state);
    } else {
        double dblAt = std::clamp(dblDistance, 0.0, leg.dblLength);
        leg.GetPosition(&dblAt, &state.dblLat, &state.dblLon, &state.dblAlt, &state.fltPitch,
                        &state.fltHeading);
    }
    Outputs outputs{nullptr, nullptr, nullptr, nullptr, dblViewLat, dblViewLon};
    Draw(package, state, &leg, leg.dblLength, outputs);
}

bool AnimObj::IsShown(const ObjectPackage& package) const {
    return intInstance >= 0 && package.vctInstances.at(static_cast<std::size_t>(intInstance)).bCreated;
}

void AnimObj::ShowStanding(ObjectPackage& package, double dblViewLat, double dblViewLon) {
    if (!bActive || intInstance < 0) {
        return;
    }
    fltSpeed = 0.0f;
    fltAccel = 0.0f;
    ObjInstance& instance = package.vctInstances.at(static_cast<std::size_t>(intInstance));
    if (!instance.bCreated) {
        DrawWhereItStands(package, dblViewLat, dblViewLon);
        return;
    }
    ValueList values;
    FillValues(values);
    instance.Replace(values.data());
}
