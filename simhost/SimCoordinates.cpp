// The local frame: metres east (x), up (y) and south (z) of a reference point.
//
// A plane tangent at the reference point with an equirectangular mapping: not a real projection, but
// simple, deterministic and with conversions that undo each other to rounding error.
#include <algorithm>
#include <cmath>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

constexpr double kEarthRadius = 6372797.56085;  // metres
constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegreeLat = kEarthRadius * kPi / 180.0;
constexpr double kMinCosine = 1e-12;  // keeps the frame usable at the poles

double MetresPerDegreeLon() {
    const double cosine = std::cos(St().dblRefLat * kPi / 180.0);
    return kMetresPerDegreeLat * std::max(cosine, kMinCosine);
}

}  // namespace

void ShiftReferenceIfFar() {
    State& s = St();
    if (!(s.dblShiftDistance > 0.0)) {
        return;
    }
    const double dblLat = GetDataref("sim/flightmodel/position/latitude");
    const double dblLon = GetDataref("sim/flightmodel/position/longitude");
    double dblX = 0.0, dblY = 0.0, dblZ = 0.0;
    XPLMWorldToLocal(dblLat, dblLon, s.dblRefAlt, &dblX, &dblY, &dblZ);
    if (!(std::hypot(dblX, dblZ) > s.dblShiftDistance)) {
        return;  // also for a position that is not a number
    }
    double dblViewLat = 0.0, dblViewLon = 0.0, dblViewAlt = 0.0;
    XPLMLocalToWorld(GetDataref("sim/graphics/view/view_x"), GetDataref("sim/graphics/view/view_y"),
                     GetDataref("sim/graphics/view/view_z"), &dblViewLat, &dblViewLon, &dblViewAlt);
    const double dblOldLat = s.dblRefLat;
    const double dblOldLon = s.dblRefLon;
    s.dblRefLat = dblLat;
    s.dblRefLon = dblLon;
    ++s.intShifts;
    AutoShiftInstances(dblOldLat, dblOldLon);
    SetViewPosition(dblViewLat, dblViewLon, dblViewAlt);
}

}  // namespace detail

void SetReferenceShiftDistance(double dblMetres) {
    detail::St().dblShiftDistance = dblMetres;
}

int ReferenceShifts() {
    return detail::St().intShifts;
}

void SetLocalReference(double dblLat, double dblLon, double dblAlt) {
    detail::State& s = detail::St();
    s.dblRefLat = dblLat;
    s.dblRefLon = dblLon;
    s.dblRefAlt = dblAlt;
}

}  // namespace simhost

XPLM_API void XPLMWorldToLocal(double inLatitude, double inLongitude, double inAltitude, double* outX,
                               double* outY, double* outZ) {
    using namespace simhost::detail;
    const State& s = St();
    if (outX == nullptr || outY == nullptr || outZ == nullptr) {
        ++St().counts.apiMisuses;
        return;
    }
    // The shorter way round: a reference at 179.9 E and a point at 179.9 W are 0.2 degrees apart.
    const double dLon = std::remainder(inLongitude - s.dblRefLon, 360.0);
    *outX = dLon * MetresPerDegreeLon();
    *outY = inAltitude - s.dblRefAlt;
    *outZ = -(inLatitude - s.dblRefLat) * kMetresPerDegreeLat;
}

XPLM_API void XPLMLocalToWorld(double inX, double inY, double inZ, double* outLatitude, double* outLongitude,
                               double* outAltitude) {
    using namespace simhost::detail;
    const State& s = St();
    if (outLatitude == nullptr || outLongitude == nullptr || outAltitude == nullptr) {
        ++St().counts.apiMisuses;
        return;
    }
    double lon = s.dblRefLon + inX / MetresPerDegreeLon();
    if (lon > 180.0) {
        lon -= 360.0;
    } else if (lon < -180.0) {
        lon += 360.0;
    }
    *outLatitude = s.dblRefLat - inZ / kMetresPerDegreeLat;
    *outLongitude = lon;
    *outAltitude = inY + s.dblRefAlt;
}
