#include "anim/AnimLeg.h"

#include <algorithm>

#include <cmath>
#include <random>
#include <stdexcept>

#include "anim/Geometry.h"
#include "anim/TVOGenericError.h"
#include "common/Logging.h"
#include "datarefs/DatarefRegistry.h"

namespace {

// Legs longer than this are taken for a typo in a coordinate rather than a real road, metres.
constexpr double kMaxLegLength = 100000.0;
// Every leg gets this margin so that no leg has length 0, metres.
constexpr double kLegMargin = 0.01;
// Two values closer than this count as equal in wait and branch conditions.
constexpr double kEqualTolerance = 0.001;

bool IsUnset(const std::string& strOperand) {
    return strOperand.empty() || strOperand == "NULL";
}

// The interpolated value at distance d over a per-metre cache. A distance outside the cache, negative or
// not a number is the same fault as one past the end: std::out_of_range, never an undefined conversion.
template <typename T>
double InterpolateCache(const std::vector<T>& vctCache, double dblD) {
    if (!(dblD >= 0.0) || dblD >= static_cast<double>(vctCache.size())) {
        throw std::out_of_range("leg distance outside the terrain cache");
    }
    // dblD is not negative, so truncation is the floor; the mark above is the next one unless dblD lies on
    // a mark. That one may be one past the cache for a distance in its last metre.
    std::size_t i0 = static_cast<std::size_t>(dblD);
    std::size_t i1 = static_cast<double>(i0) < dblD ? i0 + 1 : i0;
    if (i1 >= vctCache.size()) {
        throw std::out_of_range("leg distance outside the terrain cache");
    }
    const T* pCache = vctCache.data();
    return (static_cast<double>(i0) + 1.0 - dblD) * pCache[i0] +
           (dblD - static_cast<double>(i0)) * pCache[i1];
}

// One draw in 0..100 of the process-wide branch dice, seeded once from the system's random device so that
// branching differs from run to run (spawning, by contrast, repeats).
int RollBranchDice() {
    static std::random_device rdSeed("/dev/urandom");
    static std::mt19937 rngBranch(rdSeed());
    static std::uniform_int_distribution<int> distRoll(0, 100);
    return distRoll(rngBranch);
}

}  // namespace

void AnimLeg::InitLeg(double dblStartLat, double dblStartLon, double dblEndLat, double dblEndLon,
                      const ParamGeneral* pGeneral, const ParamGeneral* /*nextGeneral*/,
                      const std::vector<ParamDrefOp>* vctOps, const ParamBranch* pBranch) {
    dblFromLat = dblStartLat;
    dblFromLon = dblStartLon;
    dblToLat = dblEndLat;
    dblToLon = dblEndLon;
    if (pGeneral != nullptr) {
        general = *pGeneral;
    }
    // km/h in the file, m/s on the leg.
    general.fltSpeed = static_cast<float>(static_cast<double>(general.fltSpeed) * 1000.0 / 3600.0);
    if (vctOps != nullptr) {
        vctDrefOps = *vctOps;
    }
    if (pBranch != nullptr) {
        branch = *pBranch;
    }
    MakeOperands();
    dblDeltaLat = dblEndLat - dblStartLat;
    dblDeltaLon = dblEndLon - dblStartLon;

    double dblDistance = GetWorldDistance(dblStartLat, dblStartLon, dblEndLat, dblEndLon);
    // Not a number counts as too long: no sample count or position can come of it.
    if (!(dblDistance <= kMaxLegLength)) {
        Logger.Error("Route over 100,000 meters length, something is wrong!");
        throw TVOGenericError();
    }
    dblWorldLength = dblDistance;
    dblLength = dblDistance + kLegMargin;
    fltHeading =
        static_cast<float>(fltGetBearingBetweenCoords(dblStartLat, dblStartLon, dblEndLat, dblEndLon));
}

void AnimLeg::MakeOperands() {
    spOperands.reset();
    if (vctDrefOps.empty() && branch.intRoute == -1) {
        return;
    }
    auto operands = std::make_shared<Operands>();
    operands->vctOps.reserve(vctDrefOps.size());
    for (const ParamDrefOp& op : vctDrefOps) {
        OpOperands opOperands;
        opOperands.opTarget = Operand(op.strDref, Operand::As::Name);
        opOperands.opValue = Operand(op.strValue);
        opOperands.opWaitDref = Operand(op.strWaitDref);
        opOperands.opWaitValue = Operand(op.strWaitValue);
        opOperands.bSets = !(IsUnset(op.strDref) || IsUnset(op.strValue)) || op.intObjValueIndex != -1;
        opOperands.bWaits = !IsUnset(op.strWaitValue) && !IsUnset(op.strWaitDref);
        operands->vctOps.push_back(std::move(opOperands));
    }
    operands->opBranch1 = Operand(branch.strOperand1);
    operands->opBranch2 = Operand(branch.strOperand2);
    spOperands = std::move(operands);
}

void AnimLeg::GetPosition(const double* distance, double* lat, double* lon, double* alt, float* pitch,
                          float* heading) const {
    double d = *distance;
    double dblAlt = InterpolateCache(vctAltitudes, d);
    float fltPitch = general.bPitchless ? 0.0f : static_cast<float>(InterpolateCache(vctPitches, d));
    double dblLat = 0.0, dblLon = 0.0;
    GetPlace(d, &dblLat, &dblLon);
    if (lat != nullptr) {
        *lat = dblLat;
    }
    if (lon != nullptr) {
        *lon = dblLon;
    }
    if (alt != nullptr) {
        *alt = dblAlt;
    }
    if (pitch != nullptr) {
        *pitch = fltPitch;
    }
    if (heading != nullptr) {
        *heading = fltHeading;
    }
}

bool AnimLeg::CanGoByOperations() const {
    // Only the first operation with a complete condition decides.
    if (spOperands == nullptr) {
        return true;
    }
    const std::vector<OpOperands>& vctOps = spOperands->vctOps;
    for (std::size_t i = 0; i < vctOps.size(); ++i) {
        const OpOperands& operands = vctOps[i];
        if (!operands.bWaits) {
            continue;
        }
        double a = operands.opWaitDref.Read();
        double b = operands.opWaitValue.Read();
        switch (vctDrefOps[i].chrWaitOperator) {
            case '<':
                return a < b;
            case '=':
                return std::fabs(a - b) < kEqualTolerance;
            case '>':
                return a > b;
            default:
                break;
        }
    }
    return true;
}

int AnimLeg::GetBranch() const {
    if (branch.intRoute == -1 || spOperands == nullptr) {
        return -1;  // no branch (its operands are made with the leg)
    }
    bool bTaken = false;
    if (branch.fltChance > 0.0f) {
        int intRoll = RollBranchDice();
        bTaken = branch.fltChance >= static_cast<float>(intRoll / 100.0);
    } else {
        float a = static_cast<float>(spOperands->opBranch1.Read());
        float b = static_cast<float>(spOperands->opBranch2.Read());
        switch (branch.chrOperator) {
            case '!':
                bTaken = std::fabs(a - b) >= kEqualTolerance;
                break;
            case '<':
                bTaken = a < b;
                break;
            case '=':
                bTaken = std::fabs(a - b) < kEqualTolerance;
                break;
            case '>':
                bTaken = a > b;
                break;
            default:
                break;
        }
    }
    return bTaken ? branch.intRoute : -1;
}

void AnimLeg::PerformDatarefUpdate(std::vector<DrefStepper>* vctSteppers,
                                   const std::shared_ptr<std::vector<float>>& objValues) const {
    if (spOperands == nullptr) {
        return;
    }
    const std::vector<OpOperands>& vctOps = spOperands->vctOps;
    for (std::size_t i = 0; i < vctOps.size(); ++i) {
        const OpOperands& operands = vctOps[i];
        const ParamDrefOp& op = vctDrefOps[i];
        if (!operands.bSets) {
            continue;
        }
        DrefStepper stepper(operands.opTarget, operands.opValue.Read(), op.fltTransitionTime);
        stepper.intPriority = op.intPriority;
        stepper.bCycle = op.bCycle;
        stepper.intObjValueIndex = op.intObjValueIndex;
        stepper.intLine = op.intLine;
        stepper.spObjValues = objValues;

        // A running stepper of the same object on the same target is superseded, unless it outranks the
        // new one: then this leg starts nothing more. The superseded one goes at once: a leg entered
        // thousands of times in one step (a long train placed round a short route) would otherwise leave as
        // many finished steppers to look through and remove.
        auto conflicts = [&stepper](const DrefStepper& running) {
            return !running.bDone && running.strDref == stepper.strDref &&
                   running.intObjValueIndex == stepper.intObjValueIndex &&
                   running.spObjValues == stepper.spObjValues;
        };
        for (const DrefStepper& running : *vctSteppers) {
            if (conflicts(running) && running.intPriority > stepper.intPriority) {
                return;
            }
        }
        vctSteppers->erase(std::remove_if(vctSteppers->begin(), vctSteppers->end(), conflicts),
                           vctSteppers->end());
        vctSteppers->push_back(std::move(stepper));
    }
}

double CalcLegTurnDist(double dblTurnAngle, double dblMaxDistance) {
    double f = dblTurnAngle <= 90.0 ? dblTurnAngle / 90.0 : (dblTurnAngle - 90.0) / -90.0 + 1.0;
    double s = std::sqrt(f);
    return (1.0 - s) * 0.1 + s * dblMaxDistance;
}

namespace {

// Largest distance from the waypoint at which a curve may start, metres (reached at a right angle).
constexpr double kMaxCurveOffset = 30.0;
// Legs whose ends lie closer than this join, metres (a route's short last leg ends 1e-8 degrees from its
// last waypoint).
constexpr double kJoinedLegs = 1.0;

}  // namespace

LegCurve CurveBetweenLegs(const AnimLeg& current, const AnimLeg& next) {
    LegCurve curve;
    const double dblAngle = GetHeadingDifference(current.fltHeading, next.fltHeading);
    curve.dblOffset =
        std::min({CalcLegTurnDist(dblAngle, kMaxCurveOffset), current.dblLength / 2.0, next.dblLength / 2.0});
    current.GetPlace(current.dblLength - curve.dblOffset, &curve.dblLat0, &curve.dblLon0);
    next.GetPlace(curve.dblOffset, &curve.dblLat2, &curve.dblLon2);
    curve.dblLat1 = current.dblToLat;
    curve.dblLon1 = current.dblToLon;
    if (GetWorldDistance(current.dblToLat, current.dblToLon, next.dblFromLat, next.dblFromLon) >
        kJoinedLegs) {
        // The next leg does not begin where this one ends (a train's way back from its last waypoint to its
        // first, a branch to a route that starts elsewhere): the way across is straight, at an even pace.
        // Bent through this leg's end it would start almost standing and arrive at twice the speed.
        curve.dblLat1 = (curve.dblLat0 + curve.dblLat2) / 2.0;
        curve.dblLon1 = (curve.dblLon0 + curve.dblLon2) / 2.0;
    }
    curve.bTravelled = current.general.bReverse == next.general.bReverse;
    return curve;
}
