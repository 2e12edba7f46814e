#include "anim/Train.h"

#include <cmath>
#include <stdexcept>

#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "objects/ObjectPackage.h"

namespace {

// The cars are placed this far beyond their spacings along the route, metres: the last car stands 1 m
// into the first leg rather than exactly on the first waypoint.
constexpr double kPlacementMargin = 1.0;
// When the whole train is on the lead car's leg, each following car is set this much short of its place
// and then moved there by a forced step of the same length, so that it is drawn through the normal path.
constexpr double kSyncStep = 0.1;
// A lead car step up to this length counts as standing, metres.
constexpr double kStandingStep = 0.0001;
// A car placed further along than its route's legs reach in one step goes on from where that step ended, at
// most this many times, until less than kPlacementLeft metres are left: a train longer than its route stands
// at its places when first drawn, instead of racing round the route while it is seen.
constexpr int kPlacementRounds = 10000;
constexpr double kPlacementLeft = 0.01;
// "No face point".
constexpr double kNoFace = -1000.0;

}  // namespace

double Train::SpacingsFrom(std::size_t ulCar) const {
    double dblSum = 0.0;
    for (std::size_t i = ulCar; i < vctSpacings.size(); ++i) {
        dblSum += vctSpacings[i];
    }
    return dblSum;
}

double Train::TrainLength() const {
    return SpacingsFrom(0);
}

void Train::Reset() {
    bInitialized = false;
    vctCars.clear();
}

void Train::Animate(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat, double dblViewLon) {
    if (!bInitialized) {
        Build(fltDt, package);
        return;
    }
    if (vctCars.empty()) {
        return;
    }
    AnimObj& lead = vctCars.front();
    double dblStep = -1.0;
    double dblLeadLat = kNoFace;
    double dblLeadLon = kNoFace;
    float fltLeadHeading = -1.0f;
    const double dblLeadTravelled = lead.dblDistTravelled;
    lead.Animate(package, bNoDraw, fltDt, &dblStep, &dblLeadLat, &dblLeadLon, &fltLeadHeading, dblViewLat,
                 dblViewLon);

    // The whole train is on the lead car's leg once the lead car is further into it than the train is long
    // and the last car has come out of the curve onto it too: a car still rounding the corner behind would
    // otherwise be set onto the leg at once, a jump of up to the corner's cut.
    const AnimObj& last = vctCars.back();
    const bool bLastOnLeadLeg = last.ulRoute == lead.ulRoute && last.ulLeg == lead.ulLeg && !last.bInCurve;
    if (lead.dblDistance > TrainLength() && bLastOnLeadLeg) {
        MoveWholeTrain(fltDt, package, bNoDraw, dblViewLat, dblViewLon, dblLeadLat, dblLeadLon,
                       lead.dblDistTravelled - dblLeadTravelled);
    } else {
        MoveSpreadTrain(fltDt, package, bNoDraw, dblViewLat, dblViewLon, dblStep);
    }
}

void Train::Build(float fltDt, ObjectPackage& package) {
    const AnimLeg& first = package.vctRoutes.at(ulRoute).vctLegs.at(0);
    double dblStart = 0.0;
    double dblLat = 0.0;
    double dblLon = 0.0;
    double dblAlt = 0.0;
    float fltPitch = 0.0f;
    float fltHeading = 0.0f;
    first.GetPosition(&dblStart, &dblLat, &dblLon, &dblAlt, &fltPitch, &fltHeading);

    vctCars.clear();
    vctCars.reserve(vctCarPaths.size());
    for (const std::string& strPath : vctCarPaths) {
        std::uint64_t ulSlot =
            package.AddInstance(strPath, dblLat, dblLon, dblAlt, false, fltHeading, fltPitch, 0.0, true,
                                kMovingObjectsListWaiting, !package.HidesNewObjects());
        if (ulSlot == ObjectPackage::NoSlot) {
            continue;  // a car that cannot be loaded is left out of the chain
        }
        AnimObj car;
        car.intInstance = static_cast<int>(ulSlot);
        car.SetLeg(package, ulRoute, 0);
        car.SetCurve(package);
        car.bInCurve = false;
        car.GetNextCurveRadius(package);  // brakes for a stop at the first waypoint like at later ones
        vctCars.push_back(car);
    }

    // Spacings are taken by position in the car list, so a missing car shifts the ones behind it.
    for (std::size_t i = 0; i < vctCars.size(); ++i) {
        AnimObj& car = vctCars[i];
        car.SetOverrides(kPlacementMargin + SpacingsFrom(i), kNoFace, kNoFace);
        car.Animate(package, true, fltDt, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
        for (int intRound = 0; intRound < kPlacementRounds && car.dblLeftover > kPlacementLeft; ++intRound) {
            car.SetOverrides(0.0, kNoFace, kNoFace);
            car.Animate(package, true, fltDt, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
        }
    }
    bInitialized = true;
}

void Train::MoveWholeTrain(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat,
                           double dblViewLon, double dblLeadLat, double dblLeadLon, double dblLeadMoved) {
    if (vctSpacings.size() + 1 < vctCars.size()) {
        throw std::out_of_range("a train car without its spacing");
    }
    const AnimObj& lead = vctCars.front();
    const AnimLeg& leg = package.vctRoutes[lead.ulRoute].vctLegs[lead.ulLeg];
    // On a straight leg driven forwards every car faces along the leg, towards the car ahead: each is
    // drawn with the leg's heading, placed by its distance along it, and no coupling point is worked out.
    // (Reversing, a car still faces the car ahead while the leg's heading turns about.)
    const bool bAlongLeg = !lead.bInCurve && !leg.general.bReverse;
    double dblLength = TrainLength();
    double dblFaceLat = bAlongLeg ? kNoFace : dblLeadLat;
    double dblFaceLon = bAlongLeg ? kNoFace : dblLeadLon;
    // Cars on one straight leg mostly face the same way to the float: the direction of the coupling behind
    // them is worked out again only when the heading changes.
    double dblBackHeading = std::nan("");
    double dblBackSin = 0.0;
    double dblBackCos = 0.0;
    for (std::size_t i = 1; i < vctCars.size(); ++i) {
        AnimObj& car = vctCars[i];
        // Still on the lead car's straight leg, where it was drawn at its distance along it: it travels as
        // far along the leg as its distance grows, without measuring the way between its two drawings.
        const bool bOnLegBefore = bAlongLeg && car.ulRoute == lead.ulRoute && car.ulLeg == lead.ulLeg &&
                                  !car.bInCurve && car.IsShown(package);
        const double dblDistanceBefore = car.dblDistance;
        car.dblDistance = SpacingsFrom(i) - dblLength - kSyncStep + lead.dblDistance;
        car.SyncLegAndNextFromObj(lead);
        car.dblLeftover = 0.0;
        // The train moves as one, at the lead car's speed. Each car travels as far as it is drawn moving:
        // the lead car's distance, plus what it closes up when the train has just come together on this
        // straight leg (the sync step below is only the way it is drawn).
        car.fltSpeed = lead.fltSpeed;
        car.fltAccel = lead.fltAccel;
        const double dblTravelledBefore = car.dblDistTravelled;
        const double dblWasLat = car.dblDrawnLat;
        const double dblWasLon = car.dblDrawnLon;
        const bool bWasShown = car.IsShown(package);
        car.SetOverrides(kSyncStep, dblFaceLat, dblFaceLon);
        float fltHeading = 0.0f;
        car.Animate(package, bNoDraw, fltDt, nullptr, &dblFaceLat, &dblFaceLon, &fltHeading, dblViewLat,
                    dblViewLon);
        double dblMoved = dblLeadMoved;
        if (!bNoDraw && bWasShown) {
            dblMoved =
                bOnLegBefore && car.ulLeg == lead.ulLeg && !car.bInCurve
                    ? std::fabs(car.dblDistance - dblDistanceBefore) / leg.dblLength * leg.dblWorldLength
                    : GetWorldDistance(dblWasLat, dblWasLon, car.dblDrawnLat, car.dblDrawnLon);
        }
        car.dblDistTravelled = dblTravelledBefore + dblMoved;
        if (bAlongLeg) {
            dblFaceLat = kNoFace;
            dblFaceLon = kNoFace;
            continue;
        }
        if (i + 1 == vctCars.size()) {
            break;
        }
        // The next car faces the middle of the coupling behind this one.
        double dblX = 0.0;
        double dblY = 0.0;
        ToLocal(dblFaceLat, dblFaceLon, &dblX, &dblY);
        double dblHeading = static_cast<double>(fltHeading) + 180.0;
        if (!(dblHeading == dblBackHeading)) {
            HeadingDirection(dblHeading, &dblBackSin, &dblBackCos);
            dblBackHeading = dblHeading;
        }
        ExtrudeAlong(dblX, dblY, vctSpacings[i] * 0.5, dblBackSin, dblBackCos, &dblX, &dblY);
        ToWorld(dblX, dblY, &dblFaceLat, &dblFaceLon);
    }
}

void Train::MoveSpreadTrain(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat,
                            double dblViewLon, double dblLeadStep) {
    const AnimObj& lead = vctCars.front();
    if (dblLeadStep <= kStandingStep) {
        // The lead car is held or standing: the train waits with it, undrawn, its cars showing that they
        // stand once.
        for (std::size_t i = 1; i < vctCars.size(); ++i) {
            AnimObj& car = vctCars[i];
            if (bNoDraw) {
                car.fltSpeed = 0.0f;
                car.fltAccel = 0.0f;
            } else if (car.fltSpeed != 0.0f || !car.IsShown(package)) {
                car.ShowStanding(package, dblViewLat, dblViewLon);
            }
        }
        return;
    }
    for (std::size_t i = 1; i < vctCars.size(); ++i) {
        AnimObj& car = vctCars[i];
        car.fltSpeed = lead.fltSpeed;
        car.fltAccel = lead.fltAccel;
        car.SetOverrides(dblLeadStep, kNoFace, kNoFace);
        car.Animate(package, bNoDraw, fltDt, nullptr, nullptr, nullptr, nullptr, dblViewLat, dblViewLon);
    }
}
