#include "anim/Geometry.h"

#include <cmath>

double dblLatOrigin = 0.0;
double dblLonOrigin = 0.0;
bool bCoordSystemInitialized = false;

double GetWorldDistance(double dblLat1, double dblLon1, double dblLat2, double dblLon2) {
    const double dblPhi1 = dblLat1 * kDegToRad;
    const double dblLambda1 = dblLon1 * kDegToRad;
    const double dblPhi2 = dblLat2 * kDegToRad;
    const double dblDeltaLambda = dblLon2 * kDegToRad - dblLambda1;
    const double dblSinLat = std::sin((dblPhi2 - dblPhi1) * 0.5);
    const double dblSinLon = std::sin(dblDeltaLambda * 0.5);
    const double dblA = dblSinLat * dblSinLat + std::cos(dblPhi1) * std::cos(dblPhi2) * dblSinLon * dblSinLon;
    return 2.0 * std::atan2(std::sqrt(dblA), std::sqrt(1.0 - dblA)) * kEarthRadius;
}

namespace {

// GetWorldOffset with the cosine of dblLat0 at hand, as GetWorldOffset works it out.
void OffsetByCosine(double dblLat0, double dblLon0, double dblCosLat0, double dblEast, double dblNorth,
                    double* dblLatOut, double* dblLonOut) {
    *dblLatOut = dblLat0 + (dblNorth / kEarthRadius) * 180.0 / kPi;
    *dblLonOut = dblLon0 + dblEast / (dblCosLat0 * kEarthRadius) * 180.0 / kPi;
}

double OffsetCosine(double dblLat0) {
    return std::cos(dblLat0 * kPi / 180.0);
}

}  // namespace

void GetWorldOffset(double dblLat0, double dblLon0, double dblEast, double dblNorth, double* dblLatOut,
                    double* dblLonOut) {
    OffsetByCosine(dblLat0, dblLon0, OffsetCosine(dblLat0), dblEast, dblNorth, dblLatOut, dblLonOut);
}

double LongitudeStep(double dblLon1, double dblLon2) {
    constexpr double kTwoPi = 6.283185307179586;
    double dblDeltaLambda = dblLon2 * kDegToRad - dblLon1 * kDegToRad;
    // Take the short way round across the 180th meridian.
    if (std::fabs(dblDeltaLambda) > kPi) {
        dblDeltaLambda = dblDeltaLambda > 0.0 ? -(kTwoPi - dblDeltaLambda) : dblDeltaLambda + kTwoPi;
    }
    return dblDeltaLambda;
}

double GetWorldHeading(double dblLat1, double dblLon1, double dblLat2, double dblLon2) {
    constexpr double kQuarterPi = 0.7853981633974483;
    const double dblDeltaLambda = LongitudeStep(dblLon1, dblLon2);
    const double dblDeltaPsi = std::log(std::tan(dblLat2 * kDegToRad * 0.5 + kQuarterPi) /
                                        std::tan(dblLat1 * kDegToRad * 0.5 + kQuarterPi));
    return HeadingOfStep(dblDeltaLambda, dblDeltaPsi);
}

double HeadingOfStep(double dblDeltaLambda, double dblDeltaPsi) {
    // The bearing plus a turn lies in [180, 540]: from 360 on, taking 360 off is exact (the two are within a
    // factor of two), so it is fmod's result without its call. Anything else (not a number) goes to fmod.
    const double dblTurned = std::atan2(dblDeltaLambda, dblDeltaPsi) * kRadToDeg + 360.0;
    if (dblTurned >= 360.0 && dblTurned < 720.0) {
        return dblTurned - 360.0;
    }
    if (dblTurned >= 0.0 && dblTurned < 360.0) {
        return dblTurned;
    }
    return std::fmod(dblTurned, 360.0);
}

double fltGetBearingBetweenCoords(double dblLat1, double dblLon1, double dblLat2, double dblLon2) {
    return GetWorldHeading(dblLat1, dblLon1, dblLat2, dblLon2);
}

void InitCoordSystem(double dblLat, double dblLon) {
    if (!(std::fabs(dblLat) <= 90.0 && dblLon >= -180.0 && dblLon <= 180.0)) {
        return;  // also rejects NaN
    }
    dblLatOrigin = dblLat;
    dblLonOrigin = dblLon;
    bCoordSystemInitialized = true;
}

namespace {

double DistanceOfHaversine(double dblA) {
    return 2.0 * std::atan2(std::sqrt(dblA), std::sqrt(1.0 - dblA)) * kEarthRadius;
}

// GetWorldDistance along a meridian and along a parallel, as ToLocal measures from the origin: one of the
// two differences is exactly zero, so is its sine, and the haversine term loses a term of exactly zero; the
// cosine of the origin's latitude is the same from call to call. The operations left are GetWorldDistance's
// own, so the results are the same to the bit (finite coordinates only).
double DistanceAlongMeridian(double dblLat1, double dblLat2) {
    const double dblPhi1 = dblLat1 * kDegToRad;
    const double dblPhi2 = dblLat2 * kDegToRad;
    const double dblSinLat = std::sin((dblPhi2 - dblPhi1) * 0.5);
    return DistanceOfHaversine(dblSinLat * dblSinLat);
}

double DistanceAlongParallel(double dblCosLat, double dblLon1, double dblLon2) {
    const double dblDeltaLambda = dblLon2 * kDegToRad - dblLon1 * kDegToRad;
    const double dblSinLon = std::sin(dblDeltaLambda * 0.5);
    return DistanceOfHaversine(dblCosLat * dblCosLat * dblSinLon * dblSinLon);
}

// The cosine of the origin's latitude as GetWorldDistance (for ToLocal) and as GetWorldOffset (for ToWorld)
// work it out, each to the bit: trains place every car both ways, every frame, from the same origin, so
// both are worked out again only when the origin moves. The coordinate system is the main thread's.
struct OriginCosines {
    double dblLat = 0.0;
    double dblForDistance = 1.0;
    double dblForOffset = 1.0;
};

const OriginCosines& CosinesOfOrigin() {
    static OriginCosines cosines;
    if (!(cosines.dblLat == dblLatOrigin)) {
        cosines.dblForDistance = std::cos(dblLatOrigin * kDegToRad);
        cosines.dblForOffset = OffsetCosine(dblLatOrigin);
        cosines.dblLat = dblLatOrigin;
    }
    return cosines;
}

}  // namespace

bool ToLocal(double dblLat, double dblLon, double* dblX, double* dblY) {
    if (!bCoordSystemInitialized) {
        return false;
    }
    if (std::isfinite(dblLat) && std::isfinite(dblLon) && std::isfinite(dblLatOrigin) &&
        std::isfinite(dblLonOrigin)) {
        // Trains place every car this way, every frame: the short forms of the two distances.
        double dblNorth = DistanceAlongMeridian(dblLatOrigin, dblLat);
        double dblEast = DistanceAlongParallel(CosinesOfOrigin().dblForDistance, dblLonOrigin, dblLon);
        *dblX = dblLonOrigin > dblLon ? -dblEast : dblEast;
        *dblY = dblLatOrigin > dblLat ? -dblNorth : dblNorth;
        return true;
    }
    try {
        double dblNorth = GetWorldDistance(dblLatOrigin, dblLonOrigin, dblLat, dblLonOrigin);
        if (dblLatOrigin > dblLat) {
            dblNorth = -dblNorth;
        }
        double dblEast = GetWorldDistance(dblLatOrigin, dblLonOrigin, dblLatOrigin, dblLon);
        if (dblLonOrigin > dblLon) {
            dblEast = -dblEast;
        }
        *dblX = dblEast;
        *dblY = dblNorth;
        return true;
    } catch (...) {
        return false;
    }
}

bool ToWorld(double dblX, double dblY, double* dblLat, double* dblLon) {
    if (!bCoordSystemInitialized) {
        return false;
    }
    try {
        OffsetByCosine(dblLatOrigin, dblLonOrigin, CosinesOfOrigin().dblForOffset, dblX, dblY, dblLat,
                       dblLon);
        return true;
    } catch (...) {
        return false;
    }
}

void ExtrudePoint(double dblX, double dblY, double dblDistance, double dblHeading, double* dblXOut,
                  double* dblYOut) {
    double dblSin = 0.0;
    double dblCos = 0.0;
    HeadingDirection(dblHeading, &dblSin, &dblCos);
    ExtrudeAlong(dblX, dblY, dblDistance, dblSin, dblCos, dblXOut, dblYOut);
}

void HeadingDirection(double dblHeading, double* dblSin, double* dblCos) {
    const double dblH = dblHeading * kPi / 180.0;
    *dblSin = std::sin(dblH);
    *dblCos = std::cos(dblH);
}

void ExtrudeAlong(double dblX, double dblY, double dblDistance, double dblSin, double dblCos, double* dblXOut,
                  double* dblYOut) {
    *dblXOut = dblX + dblDistance * dblSin;
    *dblYOut = dblY + dblDistance * dblCos;
}

void GetPointOnSimpleCurve(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2, double dblY2,
                           double dblT, double* dblXOut, double* dblYOut) {
    const double dblU = 1.0 - dblT;
    const double dblAX = dblU * dblX0 + dblT * dblX1;
    const double dblAY = dblU * dblY0 + dblT * dblY1;
    const double dblBX = dblU * dblX1 + dblT * dblX2;
    const double dblBY = dblU * dblY1 + dblT * dblY2;
    *dblXOut = dblU * dblAX + dblT * dblBX;
    *dblYOut = dblU * dblAY + dblT * dblBY;
}

void SubdivideSimpleCurve(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2, double dblY2,
                          int intSteps, std::vector<double>& vctX, std::vector<double>& vctY) {
    vctX.push_back(dblX0);
    vctY.push_back(dblY0);
    for (int i = 1; i <= intSteps; ++i) {
        double dblX = 0.0;
        double dblY = 0.0;
        GetPointOnSimpleCurve(dblX0, dblY0, dblX1, dblY1, dblX2, dblY2,
                              static_cast<double>(i) / static_cast<double>(intSteps), &dblX, &dblY);
        vctX.push_back(dblX);
        vctY.push_back(dblY);
    }
}

double MeasureSimpleCurveWorld(double dblX0, double dblY0, double dblX1, double dblY1, double dblX2,
                               double dblY2, int intSteps) {
    // The same points as SubdivideSimpleCurve, walked without lists: objects measure a curve at every
    // waypoint they pass, inside the frame, where nothing should be allocated.
    double dblLength = 0.0;
    double dblPrevX = dblX0;
    double dblPrevY = dblY0;
    for (int i = 1; i <= intSteps; ++i) {
        double dblX = 0.0;
        double dblY = 0.0;
        GetPointOnSimpleCurve(dblX0, dblY0, dblX1, dblY1, dblX2, dblY2,
                              static_cast<double>(i) / static_cast<double>(intSteps), &dblX, &dblY);
        dblLength += GetWorldDistance(dblPrevY, dblPrevX, dblY, dblX);
        dblPrevX = dblX;
        dblPrevY = dblY;
    }
    return dblLength;
}

double ResolveHeading(double dblHeading) {
    if (!std::isfinite(dblHeading)) {
        return dblHeading;  // stepping by 360 would never end
    }
    // A far-out heading is first brought near the range in one step, so the loops below stay short;
    // headings from files and the engine never get here.
    if (std::fabs(dblHeading) > 3600.0) {
        const bool bPositive = dblHeading > 0.0;
        dblHeading = std::fmod(dblHeading, 360.0);
        if (bPositive && dblHeading == 0.0) {
            dblHeading = 360.0;  // as stepping down by 360 would end
        }
    }
    while (dblHeading > 360.0) {
        dblHeading -= 360.0;
    }
    while (dblHeading < 0.0) {
        dblHeading += 360.0;
    }
    return dblHeading;
}

double GetHeadingDifference(double dblHeadingA, double dblHeadingB) {
    const double dblD = std::fmod(std::fabs(dblHeadingA - dblHeadingB), 360.0);
    return dblD > 180.0 ? 360.0 - dblD : dblD;
}

float fltGetPitch(float fltRise, float fltRun) {
    if (fltRun <= 0.0f || fltRise == 0.0f) {
        return 0.0f;
    }
    return std::atan(fltRise / fltRun) * 180.0f / static_cast<float>(kPi);
}
