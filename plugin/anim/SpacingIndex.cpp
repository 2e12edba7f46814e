#include "anim/SpacingIndex.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "objects/ObjectPackage.h"

// The steps of the per-object pass are inlined into it whatever the compiler's estimate of their size: a call
// per object and neighbour costs more than the step itself.
#if defined(__GNUC__)
#define TVO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TVO_ALWAYS_INLINE inline
#endif

namespace {

// Objects ahead within this angle of an object's heading count for its spacing, degrees.
constexpr double kAheadAngle = 45.0;
// A follower reacts to an object closer than this many minimum spacings (follow gap under 4 spacings).
constexpr double kReactSpacings = 5.0;
// The search radius is a little wider than the reaction distance, so that no rounding of the distance or
// of the follow gap can put a reacting object outside it: a relative and an absolute margin (metres).
constexpr double kRadiusFactor = 1.002;
constexpr double kRadiusMargin = 0.01;
// Radii beyond this (metres) are not worth a sweep: the route is examined object by object.
constexpr double kLargestSweepRadius = 1.0e6;
// Boxes are widened by this relative margin over their exact half-widths.
constexpr double kBoxMargin = 1.0e-6;
// A route is swept only while its objects lie within this many degrees of longitude of its reference, so
// that relative longitudes never wrap, and while the longitude reach stays below the next limit.
constexpr double kWidestLaneLon = 45.0;
constexpr double kLargestLonReach = 90.0;
// A follower heading within this many degrees of the axis of its route's sort sweeps only the side it
// faces: a hair inside 45 degrees, far more than the rounding of any bearing or heading difference.
constexpr double kClearOfCone = 45.0 - 1.0e-6;
// ... and also looks this many degrees behind itself on the axis, far more than the rounding of the
// Mercator latitudes that the bearings are taken from.
constexpr double kBehindMargin = 1.0e-9;
// Beyond this latitude (degrees, reach included) the Mercator latitudes grow too fast for that argument.
constexpr double kLargestSideLat = 85.0;
// A lane's followers are all known to lie below that latitude when the cosine bound puts them this many
// degrees below it: far more than the cosines' error.
constexpr double kSideMargin = 1.0e-6;
// The insertion sort that restores the order of the previous frame gives way to a full sort when the order
// has changed much more than moving objects change it: more than this many moves per object.
constexpr std::size_t kMovesPerObject = 8;

// The close estimates below differ from what GetWorldDistance computes by less than this, metres: the
// series are good to far better than 1e-12 relative, and GetWorldDistance itself loses a few nanometres
// when it subtracts two nearly equal angles.
constexpr double kDistanceSlack = 2.0e-8;
constexpr double kDistanceSlackRelative = 1.0e-11;
// Angles up to this (radians) are taken by short series; beyond it by the library functions.
constexpr double kSeriesLimit = 1.0e-3;
// Latitude offsets from a route's reference up to this (radians) give their cosine by series.
constexpr double kCosineSeriesLimit = 1.0e-2;
// Within this angle (radians) of the edge of the cone the estimate does not decide: the exact bearing does.
constexpr double kConeDoubt = 1.0e-6;
// The cone is estimated only for latitude differences up to this (radians, about 640 m) and latitudes whose
// cosine is at least this (within about 84 degrees of the equator).
constexpr double kConeSeriesLimit = 1.0e-4;
constexpr double kConeMinCosLat = 0.1;
// Headings beyond this many degrees are unusual enough to decide every cone exactly.
constexpr double kLargestPlainHeading = 720.0;

double SearchRadius(float fltSpacing) {
    return static_cast<double>(fltSpacing) * kReactSpacings * kRadiusFactor + kRadiusMargin;
}

// Every point within dblRadius metres of another lies within this many degrees of latitude of it: the
// haversine distance is at least the earth radius times the latitude difference.
double LatReach(double dblRadius) {
    double dblAngle = std::min(dblRadius / kEarthRadius, kPi);
    return dblAngle * kRadToDeg * (1.0 + kBoxMargin) + 1e-12;
}

double RelativeLon(double dblLon, double dblRefLon) {
    double dblDelta = dblLon - dblRefLon;
    return std::fabs(dblDelta) <= 180.0 ? dblDelta : std::remainder(dblDelta, 360.0);
}

bool HasPosition(const AnimObj& obj) {
    return std::isfinite(obj.dblDrawnLat) && std::isfinite(obj.dblDrawnLon);
}

void StopFollowing(AnimObj& obj) {
    obj.fltNearestGap = -1.0f;
    obj.fltFollowGap = -1.0f;
    obj.fltFollowSpeed = 0.0f;
    obj.ulFollowing = AnimObj::NoIndex;
}

// sin(x / 2), by series for the small angles between neighbours.
double SinHalfSeries(double dblX) {
    double h = 0.5 * dblX;
    double h2 = h * h;
    return h * (1.0 - h2 * (1.0 / 6.0) * (1.0 - h2 * (1.0 / 20.0)));
}

double SinHalf(double dblX) {
    return std::fabs(0.5 * dblX) > kSeriesLimit ? std::sin(0.5 * dblX) : SinHalfSeries(dblX);
}

// The haversine term of two points dLat and dLon radians apart, whose latitudes have these cosines.
double HaversineTerm(double dblDLat, double dblDLon, double dblCos1, double dblCos2) {
    double s = SinHalf(dblDLat);
    double t = SinHalf(dblDLon);
    return s * s + dblCos1 * dblCos2 * t * t;
}

// sin^2(x / 2), by series for the small angles between neighbours: within the series' limit the first
// omitted term, 2 h^6 / 45, is below 3e-15 relative, far inside the slack of the estimates.
double SinHalfSquaredSeries(double dblX) {
    double h = 0.5 * dblX;
    double h2 = h * h;
    return h2 * (1.0 - h2 * (1.0 / 3.0));
}

// The same where both angles are known to be within the series' limit.
double HaversineTermSeries(double dblDLat, double dblDLon, double dblCos1, double dblCos2) {
    return SinHalfSquaredSeries(dblDLat) + dblCos1 * dblCos2 * SinHalfSquaredSeries(dblDLon);
}

// The great-circle distance of a haversine term, metres.
double DistanceOfTermSeries(double dblTerm) {
    double y = std::sqrt(dblTerm);
    double y2 = y * y;
    return 2.0 * y * (1.0 + y2 * (1.0 / 6.0) * (1.0 + y2 * 0.45)) * kEarthRadius;
}

// The same for a term within a near lane's radius, at most kSeriesLimit times the earth's radius: there
// y = sin(d / 2R) is at most half the series' limit, and the first omitted term, 3 y^5 / 40, is below 5e-15
// relative, far inside the slack of the estimates.
double DistanceOfTermNear(double dblTerm) {
    double y = std::sqrt(dblTerm);
    return 2.0 * y * (1.0 + y * y * (1.0 / 6.0)) * kEarthRadius;
}

double DistanceOfTerm(double dblTerm) {
    double y = std::sqrt(dblTerm);
    if (y > kSeriesLimit) {
        return 2.0 * std::asin(std::min(y, 1.0)) * kEarthRadius;
    }
    return DistanceOfTermSeries(dblTerm);
}

// The haversine term of a distance in metres.
double TermOfDistance(double dblDistance) {
    double dblHalf = std::min(dblDistance / (2.0 * kEarthRadius), kPi / 2.0);
    double s = std::sin(dblHalf);
    return s * s;
}

// cos(ref + d) from the cosine and sine of ref, by series for small d.
double CosNear(double dblCosRef, double dblSinRef, double dblRefRad, double dblLatRad) {
    double d = dblLatRad - dblRefRad;
    if (std::fabs(d) > kCosineSeriesLimit) {
        return std::cos(dblLatRad);
    }
    double d2 = d * d;
    // Within the limit the first omitted terms are below 2e-15 and 3e-18.
    double dblCosD = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0));
    double dblSinD = d * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0)));
    return dblCosRef * dblCosD - dblSinRef * dblSinD;
}

// Sine and cosine of a heading in degrees (at most kLargestPlainHeading), good to about 1e-11: far finer
// than the cone estimate needs, at a fraction of the library's price.
void HeadingSinCos(double dblHeading, double* dblSin, double* dblCos) {
    double dblQuarters = dblHeading * (1.0 / 90.0);
    long long intQuarter = static_cast<long long>(dblQuarters + (dblQuarters >= 0.0 ? 0.5 : -0.5));
    double r = (dblHeading - 90.0 * static_cast<double>(intQuarter)) * kDegToRad;  // within +-pi/4
    double r2 = r * r;
    // Series to r^11 and r^12; the factors are reciprocals so that no division is left.
    double s = r * (1.0 - r2 * (1.0 / 6.0) *
                              (1.0 - r2 * (1.0 / 20.0) *
                                         (1.0 - r2 * (1.0 / 42.0) *
                                                    (1.0 - r2 * (1.0 / 72.0) * (1.0 - r2 * (1.0 / 110.0))))));
    double c =
        1.0 - r2 * 0.5 *
                  (1.0 - r2 * (1.0 / 12.0) *
                             (1.0 - r2 * (1.0 / 30.0) *
                                        (1.0 - r2 * (1.0 / 56.0) *
                                                   (1.0 - r2 * (1.0 / 90.0) * (1.0 - r2 * (1.0 / 132.0))))));
    switch (((intQuarter % 4) + 4) % 4) {
        case 0:
            *dblSin = s;
            *dblCos = c;
            break;
        case 1:
            *dblSin = c;
            *dblCos = -s;
            break;
        case 2:
            *dblSin = -s;
            *dblCos = -c;
            break;
        default:
            *dblSin = -c;
            *dblCos = s;
            break;
    }
}

enum class ConeResult { Inside, Outside, Unsure };

// Whether a point dLat, dLon radians away lies within 45 degrees of a heading (given by its sine and
// cosine), on the rhumb-line bearing GetWorldHeading takes: in the Mercator plane, east is the longitude
// difference and north the difference of the Mercator latitude, here by the midpoint rule.
// Both points are known to lie within the limits of the midpoint rule.
ConeResult InConeNear(double dblDLat, double dblDLon, double dblCos1, double dblCos2, double dblSinH,
                      double dblCosH) {
    static const double kCosInner = std::cos(kAheadAngle * kDegToRad - kConeDoubt);
    static const double kCosOuter = std::cos(kAheadAngle * kDegToRad + kConeDoubt);
    double dblHalf = 0.5 * dblDLat;
    double dblNorth = dblDLat * 2.0 * (1.0 - dblHalf * dblHalf * 0.5) / (dblCos1 + dblCos2);
    double dblEast = dblDLon;
    double dblNorm2 = dblNorth * dblNorth + dblEast * dblEast;
    if (!(dblNorm2 > 1e-24)) {
        return ConeResult::Unsure;  // the same spot, or all but: the exact bearing says
    }
    double dblDot = dblEast * dblSinH + dblNorth * dblCosH;
    double dblDot2 = dblDot * dblDot;
    if (dblDot > 0.0 && dblDot2 >= kCosInner * kCosInner * dblNorm2) {
        return ConeResult::Inside;
    }
    if (dblDot <= 0.0 || dblDot2 <= kCosOuter * kCosOuter * dblNorm2) {
        return ConeResult::Outside;
    }
    return ConeResult::Unsure;
}

ConeResult InCone(double dblDLat, double dblDLon, double dblCos1, double dblCos2, double dblSinH,
                  double dblCosH) {
    // The midpoint rule is good to far better than the doubt only over short distances away from the poles.
    if (std::fabs(dblDLat) > kConeSeriesLimit || dblCos1 < kConeMinCosLat || dblCos2 < kConeMinCosLat) {
        return ConeResult::Unsure;
    }
    return InConeNear(dblDLat, dblDLon, dblCos1, dblCos2, dblSinH, dblCosH);
}

bool InConeExactly(const AnimObj& obj, const AnimObj& other) {
    double dblBearing =
        GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
    return !(GetHeadingDifference(dblBearing, obj.dblDrawnHeading) > kAheadAngle);
}

double ExactDistance(const AnimObj& obj, const AnimObj& other) {
    return GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
}

// Which side of a follower can hold anything ahead of it, on a route sorted along axis intAxis (0: north, 1:
// east): +1 only the side it faces along the axis, -1 only the side behind, 0 both. A bearing within 45
// degrees of a heading clearly within 45 degrees of north has a positive north part, and GetWorldHeading
// takes it from the difference of Mercator latitudes, which has the sign of the latitude difference; the
// same holds for east and the longitude difference. Near the poles (SideAllowed false) there is no shortcut.
signed char SideOfHeading(double dblHeading, int intAxis) {
    double dblAlong = intAxis == 0 ? dblHeading : dblHeading - 90.0;  // degrees from the axis
    if (dblAlong < 0.0) {
        dblAlong += 360.0;
    } else if (dblAlong >= 360.0) {
        dblAlong -= 360.0;
    }
    if (!(dblAlong >= 0.0 && dblAlong < 360.0)) {
        return 0;  // not a number, or more than a turn away: no shortcut
    }
    if (dblAlong < kClearOfCone || dblAlong > 360.0 - kClearOfCone) {
        return 1;
    }
    if (dblAlong > 180.0 - kClearOfCone && dblAlong < 180.0 + kClearOfCone) {
        return -1;
    }
    return 0;
}

bool SideAllowed(double dblLat, double dblLatReach) {
    return std::fabs(dblLat) + dblLatReach <= kLargestSideLat;
}

}  // namespace

double SpacingIndex::LonReach(double dblRadius) const {
    // For two points with latitudes p1, p2 within dblRadius r of each other, haversine gives
    // cos(p1) cos(p2) sin^2(dLon / 2) <= sin^2(r / 2R), and both cosines are at least dblMinCosLat.
    double dblHalfAngle = std::min(dblRadius / (2.0 * kEarthRadius), kPi / 2.0);
    double dblSine = std::sin(dblHalfAngle) / dblMinCosLat;
    if (!(dblMinCosLat > 0.0) || !(dblSine < 1.0)) {
        return 180.0;
    }
    return 2.0 * std::asin(dblSine) * kRadToDeg * (1.0 + kBoxMargin) + 1e-12;
}

void SpacingIndex::Update(ObjectPackage& pkg) {
    FileObjects(pkg);
    for (std::size_t r = 0; r < vctLanes.size(); ++r) {
        if (vctLanes[r].bNear) {
            if (vctLanes[r].intAxis == 0) {
                FollowInNearLane<0>(pkg, r);
            } else {
                FollowInNearLane<1>(pkg, r);
            }
            continue;
        }
        for (std::size_t k = vctLanes[r].ulBegin; k < vctLanes[r].ulEnd; ++k) {
            Follow(pkg, r, k);
        }
    }
    ReleaseMutualHolds(pkg);
}

void SpacingIndex::ReleaseMutualHolds(ObjectPackage& pkg) const {
    // Two objects that each find the other nearest ahead are coming at each other (a route that turns back
    // or branches into itself): each would slow to the other's speed, and both would stand for good. The one
    // earlier in the object list goes on as if nothing were ahead and the other waits for it to pass. Every
    // filed object was given its follow target in this pass, so none is left over from an earlier frame.
    AnimObj* pObjs = pkg.vctAnimObjs.data();
    for (const Entry& entry : vctEntries) {
        AnimObj& obj = pObjs[entry.ulIndex];
        std::size_t ulAhead = obj.ulFollowing;
        if (ulAhead != AnimObj::NoIndex && ulAhead > entry.ulIndex &&
            pObjs[ulAhead].ulFollowing == entry.ulIndex) {
            StopFollowing(obj);
        }
    }
}

template <int Axis>
void SpacingIndex::FollowInNearLane(ObjectPackage& pkg, std::size_t ulRoute) {
    // The usual follower, one that looks only along its own lane and only to the side it faces, with the
    // same comparisons as CollectCandidates and NearestInListOrder make for it, without their generality;
    // every other follower of the lane takes the general way. (Every entry of a lane that can be swept lies
    // within kWidestLaneLon of its reference: that check of CollectCandidates always passes here.)
    constexpr int Cross = 1 - Axis;
    const Lane& lane = vctLanes[ulRoute];
    const Entry* pEntries = vctEntries.data();
    AnimObj* pObjs = pkg.vctAnimObjs.data();
    const double dblAxisReach = Axis == 0 ? lane.dblLatReach : lane.dblLonReach;
    const double dblCrossReach = Cross == 0 ? lane.dblLatReach : lane.dblLonReach;
    for (std::size_t k = lane.ulBegin; k < lane.ulEnd; ++k) {
        const Entry& self = pEntries[k];
        AnimObj& obj = pObjs[self.ulIndex];
        HeadingTrig& trig = vctHeadings[self.ulIndex];
        if (!(trig.dblHeading == obj.dblDrawnHeading)) {
            RefreshHeading(trig, obj.dblDrawnHeading);
        }
        const int intSide = trig.chrPlainSide[Axis];
        if (intSide == 0 || !(lane.bSidesAllowed || SideAllowed(self.dblCoord[0], lane.dblLatReach))) {
            Follow(pkg, ulRoute, k);
            continue;
        }
        const double dblKey = self.dblCoord[Axis];
        const double dblCross = self.dblCoord[Cross];
        const double dblCos = self.dblCosLat;
        double dblAhead = dblAxisReach;
        std::size_t ulFound = 0;
        std::size_t ulFirstIndex = 0;
        float fltFirstSpeed = 0.0f;
        double dblFirstDistance = 0.0;
        auto consider = [&](std::size_t j)
#if defined(__GNUC__)
                            __attribute__((always_inline))
#endif
        {
            const Entry& entry = pEntries[j];
            double dblDCross = entry.dblCoord[Cross] - dblCross;
            if (std::fabs(dblDCross) > dblCrossReach) {
                return;  // outside the box: certainly farther than the radius
            }
            double dblDKey = entry.dblCoord[Axis] - dblKey;
            double dblDLat = (Axis == 0 ? dblDKey : dblDCross) * kDegToRad;
            double dblDLon = (Axis == 0 ? dblDCross : dblDKey) * kDegToRad;
            double dblTerm = HaversineTermSeries(dblDLat, dblDLon, dblCos, entry.dblCosLat);
            if (!(dblTerm <= lane.dblRadiusTerm)) {
                return;
            }
            const AnimObj& other = pObjs[entry.ulIndex];
            if (other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance) {
                return;  // an object on the very same spot
            }
            ConeResult cone = InConeNear(dblDLat, dblDLon, dblCos, entry.dblCosLat, trig.dblSin, trig.dblCos);
            if (cone == ConeResult::Outside || (cone == ConeResult::Unsure && !InConeExactly(obj, other))) {
                return;
            }
            double dblDistance = DistanceOfTermNear(dblTerm);
            if (ulFound == 0) {
                ulFirstIndex = entry.ulIndex;
                fltFirstSpeed = entry.fltSpeed;
                dblFirstDistance = dblDistance;
            } else {
                if (ulFound == 1) {
                    vctCandidates.clear();
                    vctCandidates.push_back(Candidate{ulFirstIndex, fltFirstSpeed, false, dblFirstDistance});
                }
                vctCandidates.push_back(Candidate{entry.ulIndex, entry.fltSpeed, false, dblDistance});
            }
            ++ulFound;
            // As in CollectCandidates: nothing farther along the axis than this one can be nearer.
            double dblReachTo = dblDistance * (1.0 + 1e-6) + 1e-3;
            if (dblReachTo < lane.dblRadius) {
                dblAhead = std::min(dblAhead, dblReachTo * lane.dblReachPerMetre[Axis]);
            }
        };
        if (intSide > 0) {
            // Up from a hair behind itself: those below its own place first (seldom any), then those above.
            std::size_t j = k;
            while (j > lane.ulBegin && pEntries[j - 1].dblCoord[Axis] >= dblKey - kBehindMargin) {
                --j;
            }
            for (; j < k; ++j) {
                consider(j);
            }
            for (j = k + 1; j < lane.ulEnd && pEntries[j].dblCoord[Axis] - dblKey <= dblAhead; ++j) {
                consider(j);
            }
        } else {
            std::size_t j = k + 1;
            while (j < lane.ulEnd && pEntries[j].dblCoord[Axis] <= dblKey + kBehindMargin) {
                ++j;
            }
            for (; j > k + 1; --j) {
                consider(j - 1);
            }
            for (j = k; j > lane.ulBegin && dblKey - pEntries[j - 1].dblCoord[Axis] <= dblAhead; --j) {
                consider(j - 1);
            }
        }
        if (self.ulNext != NoRoute) {
            FollowIntoNext(pkg, ulRoute, k, ulFound,
                           Candidate{ulFirstIndex, fltFirstSpeed, false, dblFirstDistance});
            continue;
        }
        float fltNearest = -1.0f;
        float fltSpeedAhead = 0.0f;
        std::size_t ulAhead = AnimObj::NoIndex;
        if (ulFound == 0) {
            StopFollowing(obj);
            continue;
        }
        if (ulFound == 1) {
            // NearestInListOrder with a single candidate.
            double dblSlack = kDistanceSlack + dblFirstDistance * kDistanceSlackRelative;
            float fltLow = static_cast<float>(dblFirstDistance - dblSlack);
            float fltHigh = static_cast<float>(dblFirstDistance + dblSlack);
            fltNearest =
                fltLow == fltHigh ? fltLow : static_cast<float>(ExactDistance(obj, pObjs[ulFirstIndex]));
            fltSpeedAhead = fltFirstSpeed;
            ulAhead = ulFirstIndex;
        } else {
            std::sort(vctCandidates.begin(), vctCandidates.end());
            static_cast<void>(NearestInListOrder(pkg, obj, &fltNearest, &fltSpeedAhead, &ulAhead));
        }
        SetFollowing(obj, fltNearest, fltSpeedAhead, ulAhead, lane.fltSpacing);
    }
}

void SpacingIndex::RefreshHeading(HeadingTrig& trig, double dblHeading) {
    trig.dblHeading = dblHeading;
    trig.bPlain = std::fabs(dblHeading) <= kLargestPlainHeading;
    trig.dblSin = 0.0;
    trig.dblCos = 0.0;
    if (trig.bPlain) {
        HeadingSinCos(dblHeading, &trig.dblSin, &trig.dblCos);
    }
    trig.chrSide[0] = SideOfHeading(dblHeading, 0);
    trig.chrSide[1] = SideOfHeading(dblHeading, 1);
    trig.chrPlainSide[0] = trig.bPlain ? trig.chrSide[0] : 0;
    trig.chrPlainSide[1] = trig.bPlain ? trig.chrSide[1] : 0;
}

SpacingIndex::Follower SpacingIndex::MakeFollower(AnimObj& obj, const Entry& self, std::size_t ulRoute,
                                                  const HeadingTrig& trig) {
    Follower follower;
    follower.pObj = &obj;
    follower.ulIndex = self.ulIndex;
    follower.pOwn = &vctLanes[ulRoute];
    follower.dblLat = obj.dblDrawnLat;
    follower.dblLon = obj.dblDrawnLon;
    follower.dblOwnCoord[0] = self.dblCoord[0];
    follower.dblOwnCoord[1] = self.dblCoord[1];
    follower.dblCosLat = self.dblCosLat;
    follower.pTrig = &trig;
    return follower;
}

void SpacingIndex::FollowNearestCandidate(ObjectPackage& pkg, AnimObj& obj, std::size_t ulRoute) {
    float fltNearest = -1.0f;
    float fltSpeedAhead = 0.0f;
    std::size_t ulAhead = AnimObj::NoIndex;
    if (vctCandidates.empty() || !NearestInListOrder(pkg, obj, &fltNearest, &fltSpeedAhead, &ulAhead)) {
        StopFollowing(obj);
        return;
    }
    SetFollowing(obj, fltNearest, fltSpeedAhead, ulAhead, vctLanes[ulRoute].fltSpacing);
}

void SpacingIndex::Follow(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulSelf) {
    const Entry& self = vctEntries[ulSelf];
    AnimObj& obj = pkg.vctAnimObjs[self.ulIndex];
    HeadingTrig& trig = vctHeadings[self.ulIndex];
    if (!(trig.dblHeading == obj.dblDrawnHeading)) {
        RefreshHeading(trig, obj.dblDrawnHeading);
    }
    const Follower follower = MakeFollower(obj, self, ulRoute, trig);

    vctCandidates.clear();
    CollectCandidates(pkg, follower, ulRoute, ulSelf);
    if (vctCandidates.size() > 1) {
        std::sort(vctCandidates.begin(), vctCandidates.end());
    }
    if (self.ulNext != NoRoute) {
        std::size_t ulOwn = vctCandidates.size();
        CollectCandidates(pkg, follower, self.ulNext, NoRoute);
        std::sort(vctCandidates.begin() + static_cast<std::ptrdiff_t>(ulOwn), vctCandidates.end());
    }

    FollowNearestCandidate(pkg, obj, ulRoute);
}

void SpacingIndex::FollowIntoNext(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulSelf,
                                  std::size_t ulFound, const Candidate& first) {
    // The rest of Follow for a follower of a near lane whose own lane has been swept: its candidates there
    // in list order, then those of the route it is about to enter.
    const Entry& self = vctEntries[ulSelf];
    AnimObj& obj = pkg.vctAnimObjs[self.ulIndex];
    if (ulFound < 2) {
        vctCandidates.clear();
        if (ulFound == 1) {
            vctCandidates.push_back(first);
        }
    } else {
        std::sort(vctCandidates.begin(), vctCandidates.end());
    }
    const Follower follower = MakeFollower(obj, self, ulRoute, vctHeadings[self.ulIndex]);
    std::size_t ulOwn = vctCandidates.size();
    CollectCandidates(pkg, follower, self.ulNext, NoRoute);
    std::sort(vctCandidates.begin() + static_cast<std::ptrdiff_t>(ulOwn), vctCandidates.end());
    FollowNearestCandidate(pkg, obj, ulRoute);
}

TVO_ALWAYS_INLINE void SpacingIndex::SetFollowing(AnimObj& obj, float fltNearest, float fltSpeedAhead,
                                                  std::size_t ulAhead, float fltSpacing) {
    float fltGap = fltNearest - fltSpacing;
    if (!(fltGap < 4.0f * fltSpacing)) {
        StopFollowing(obj);
        return;
    }
    obj.fltNearestGap = fltNearest;
    obj.fltFollowGap = fltGap;
    obj.fltFollowSpeed = fltSpeedAhead;
    obj.ulFollowing = ulAhead;
    if (obj.fltSpeed > obj.fltFollowSpeed) {
        float fltShare = fltGap / (4.0f * fltSpacing);
        obj.fltFollowSpeed *= fltShare * fltShare;  // the closer, the slower
    }
    if (fltGap <= 0.0f) {
        obj.fltFollowGap = 0.0f;
        obj.fltFollowSpeed = 0.0f;
    }
}

inline bool SpacingIndex::NearestInListOrder(const ObjectPackage& pkg, const AnimObj& obj, float* fltNearest,
                                             float* fltSpeedAhead, std::size_t* ulAhead) {
    // The comparisons of a full scan in list order: an object is taken when its distance is at most the
    // nearest so far (kept as a float), so a later object at the same distance wins. The close estimate
    // decides wherever it is clear of the float in question; otherwise the exact distance does.
    auto exact = [&pkg, &obj](Candidate& candidate) {
        if (!candidate.bExact) {
            candidate.dblDistance = ExactDistance(obj, pkg.vctAnimObjs[candidate.ulIndex]);
            candidate.bExact = true;
        }
        return candidate.dblDistance;
    };
    bool bFound = false;
    float fltBest = -1.0f;
    for (Candidate& candidate : vctCandidates) {
        double dblSlack =
            candidate.bExact ? 0.0 : kDistanceSlack + candidate.dblDistance * kDistanceSlackRelative;
        bool bTake = !bFound;
        if (bFound) {
            if (candidate.dblDistance + dblSlack <= fltBest) {
                bTake = true;
            } else if (candidate.dblDistance - dblSlack > fltBest) {
                bTake = false;
            } else {
                bTake = exact(candidate) <= fltBest;
                dblSlack = 0.0;
            }
        }
        if (!bTake) {
            continue;
        }
        float fltLow = static_cast<float>(candidate.dblDistance - dblSlack);
        float fltHigh = static_cast<float>(candidate.dblDistance + dblSlack);
        fltBest = fltLow == fltHigh ? fltLow : static_cast<float>(exact(candidate));
        *fltSpeedAhead = candidate.fltSpeed;
        *ulAhead = candidate.ulIndex;
        bFound = true;
    }
    *fltNearest = fltBest;
    return bFound;
}

bool SpacingIndex::PrepareLanes(const ObjectPackage& pkg) {
    // Each route's reference point and axis come from its waypoints: worked out again only when they are
    // not those of the route last seen at that index. True when every lane kept its reference, axis and
    // spacing.
    std::size_t ulRoutes = pkg.vctRoutes.size();
    bool bSame = true;
    if (vctLanes.size() != ulRoutes) {
        vctLanes.assign(ulRoutes, Lane());
        for (Lane& lane : vctLanes) {
            lane.dblRefLat = std::nan("");  // never equal: every lane is worked out below
        }
        bSame = false;
    }
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Lane& lane = vctLanes[r];
        float fltSpacing = pkg.vctRoutes[r].fltMinSpacing;
        if (!(fltSpacing == lane.fltSpacing)) {
            lane.fltSpacing = fltSpacing;
            bSame = false;
        }
        const std::vector<AnimLeg>& vctLegs = pkg.vctRoutes[r].vctLegs;
        double dblLat = vctLegs.empty() ? 0.0 : vctLegs.front().dblFromLat;
        double dblLon = vctLegs.empty() ? 0.0 : vctLegs.front().dblFromLon;
        if (!(std::isfinite(dblLat) && std::isfinite(dblLon))) {
            dblLat = 0.0;
            dblLon = 0.0;
        }
        if (dblLat == lane.dblRefLat && dblLon == lane.dblRefLon) {
            continue;
        }
        bSame = false;
        lane.dblRefLat = dblLat;
        lane.dblRefLon = dblLon;
        lane.dblCosRef = std::cos(dblLat * kDegToRad);
        lane.dblSinRef = std::sin(dblLat * kDegToRad);
        // Sorted along the longer side of the box round the waypoints, so that a sweep meets few objects.
        double dblLatLo = dblLat;
        double dblLatHi = dblLat;
        double dblLonLo = 0.0;
        double dblLonHi = 0.0;
        for (const AnimLeg& leg : vctLegs) {
            for (double t : {0.0, 1.0}) {
                double dblLegLat = leg.dblFromLat + t * leg.dblDeltaLat;
                double dblLegLon = RelativeLon(leg.dblFromLon + t * leg.dblDeltaLon, dblLon);
                if (std::isfinite(dblLegLat) && std::isfinite(dblLegLon)) {
                    dblLatLo = std::min(dblLatLo, dblLegLat);
                    dblLatHi = std::max(dblLatHi, dblLegLat);
                    dblLonLo = std::min(dblLonLo, dblLegLon);
                    dblLonHi = std::max(dblLonHi, dblLegLon);
                }
            }
        }
        lane.intAxis = (dblLonHi - dblLonLo) * std::fabs(lane.dblCosRef) > dblLatHi - dblLatLo ? 1 : 0;
    }
    return bSame;
}

void SpacingIndex::FileObjects(ObjectPackage& pkg) {
    try {
        FileInLanes(pkg);
    } catch (...) {
        // Half-updated order is no start for the next pass: it files every object afresh.
        vctLanes.clear();
        vctEntries.clear();
        vctRouteBefore.clear();
        throw;
    }
}

void SpacingIndex::FileInLanes(ObjectPackage& pkg) {
    bool bSameLanes = PrepareLanes(pkg);
    // The objects that can be followed, by route. While every one of them is on the route it was on in the
    // previous pass (as usual from frame to frame), each lane keeps its place and its order, and its entries
    // are only brought up to date; otherwise the lanes are laid out afresh.
    std::size_t ulRoutes = pkg.vctRoutes.size();
    std::size_t ulObjects = pkg.vctAnimObjs.size();
    vctHeadings.resize(ulObjects, HeadingTrig{std::nan(""), 0.0, 0.0, false, {0, 0}, {0, 0}});
    dblMinCosLat = 1.0;
    if (!(bSameLanes && vctRouteBefore.size() == ulObjects && RefreshEntries(pkg))) {
        vctRouteNow.resize(ulObjects);
        for (std::size_t i = 0; i < ulObjects; ++i) {
            vctRouteNow[i] = RouteToFile(pkg, i);
        }
        dblMinCosLat = 1.0;
        LayOutLanes(pkg);
        vctRouteBefore.swap(vctRouteNow);
        vctUnfiled.clear();
        for (std::size_t i = 0; i < ulObjects; ++i) {
            if (vctRouteBefore[i] == NoRoute) {
                vctUnfiled.push_back(i);
            }
        }
    }
    // The box widths rest on this bound: keep it on the safe side of the series.
    dblMinCosLat *= 1.0 - 1e-9;
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Lane& lane = vctLanes[r];
        if (lane.ulBegin == lane.ulEnd) {
            continue;
        }
        SetReach(pkg, r);
        SortLane(lane);
    }
}

std::size_t SpacingIndex::RouteToFile(ObjectPackage& pkg, std::size_t ulIndex) {
    AnimObj& obj = pkg.vctAnimObjs[ulIndex];
    std::size_t ulRoutes = pkg.vctRoutes.size();
    float fltSpacing = obj.bActive && obj.ulRoute < ulRoutes ? vctLanes[obj.ulRoute].fltSpacing : -1.0f;
    if (!(fltSpacing >= 0.0f)) {
        return NoRoute;
    }
    // A next route that does not exist is an error even where nothing is near.
    if (obj.ulNextRoute != AnimObj::NoIndex) {
        static_cast<void>(pkg.vctRoutes.at(obj.ulNextRoute));
    }
    if (fltSpacing > 0.0f && HasPosition(obj)) {
        return obj.ulRoute;
    }
    StopFollowing(obj);  // with no spacing (or no position) nothing is ever close enough
    return NoRoute;
}

TVO_ALWAYS_INLINE std::size_t SpacingIndex::RouteNow(const ObjectPackage& pkg, std::size_t ulIndex,
                                                     bool* bBadNext) const {
    const AnimObj& obj = pkg.vctAnimObjs[ulIndex];
    std::size_t ulRoutes = pkg.vctRoutes.size();
    float fltSpacing = obj.bActive && obj.ulRoute < ulRoutes ? vctLanes[obj.ulRoute].fltSpacing : -1.0f;
    if (!(fltSpacing >= 0.0f)) {
        return NoRoute;
    }
    *bBadNext = obj.ulNextRoute != AnimObj::NoIndex && obj.ulNextRoute >= ulRoutes;
    return fltSpacing > 0.0f && HasPosition(obj) ? obj.ulRoute : NoRoute;
}

bool SpacingIndex::RefreshEntries(ObjectPackage& pkg) {
    // The entries of the objects still filed under the same route are brought up to date where they are;
    // those that left their route and those new to one are set aside and the lanes closed up round them. A
    // next route that does not exist is left for the full filing to report (it throws, and the index starts
    // afresh).
    bool bBadNext = false;
    vctArrivals.clear();
    for (std::size_t ulIndex : vctUnfiled) {
        std::size_t ulNow = RouteNow(pkg, ulIndex, &bBadNext);
        if (bBadNext) {
            return false;
        }
        if (ulNow != NoRoute) {
            vctArrivals.push_back(ulIndex);
        }
    }
    for (Lane& lane : vctLanes) {
        lane.dblLonSpan = 0.0;
    }
    std::size_t ulArrivalsFiled = vctArrivals.size();
    std::size_t ulLeft = 0;
    const AnimObj* pObjs = pkg.vctAnimObjs.data();
    for (std::size_t r = 0; r < vctLanes.size(); ++r) {
        Lane& lane = vctLanes[r];
        // The usual entry, an object that goes on along this route to its next leg, is refreshed here as
        // FillEntry would; the lane has a spacing, or none of its objects would have been filed under it.
        const double dblRefRad = lane.dblRefLat * kDegToRad;
        double dblLonSpan = 0.0;
        double dblMinCos = 1.0;
        for (std::size_t k = lane.ulBegin; k < lane.ulEnd; ++k) {
            Entry& entry = vctEntries[k];
            const AnimObj& obj = pObjs[entry.ulIndex];
            if (obj.bActive && obj.ulRoute == r && obj.ulNextRoute == r && HasPosition(obj)) {
                double dblCos =
                    CosNear(lane.dblCosRef, lane.dblSinRef, dblRefRad, obj.dblDrawnLat * kDegToRad);
                entry.dblCoord[0] = obj.dblDrawnLat;
                entry.dblCoord[1] = RelativeLon(obj.dblDrawnLon, lane.dblRefLon);
                entry.dblCosLat = dblCos;
                entry.ulNext = NoRoute;
                entry.fltSpeed = obj.fltSpeed;
                dblMinCos = std::min(dblMinCos, dblCos);
                dblLonSpan = std::max(dblLonSpan, std::fabs(entry.dblCoord[1]));
                continue;
            }
            std::size_t ulNow = RouteNow(pkg, entry.ulIndex, &bBadNext);
            if (bBadNext) {
                return false;
            }
            if (ulNow == r) {
                FillEntry(pkg, entry, entry.ulIndex, r);
                continue;
            }
            ++ulLeft;
            vctRouteBefore[entry.ulIndex] = ulNow;  // the entry is dropped below
            if (ulNow != NoRoute) {
                vctArrivals.push_back(entry.ulIndex);
            } else {
                vctUnfiled.push_back(entry.ulIndex);
            }
        }
        lane.dblLonSpan = std::max(lane.dblLonSpan, dblLonSpan);
        dblMinCosLat = std::min(dblMinCosLat, dblMinCos);
    }
    for (std::size_t i = 0; i < ulArrivalsFiled; ++i) {
        vctRouteBefore[vctArrivals[i]] = pkg.vctAnimObjs[vctArrivals[i]].ulRoute;
    }
    if (ulLeft > 0 || !vctArrivals.empty()) {
        Regroup(pkg);
    }
    for (std::size_t ulIndex : vctUnfiled) {
        static_cast<void>(RouteToFile(pkg, ulIndex));  // stops those that have a spacing from following
    }
    return true;
}

void SpacingIndex::Regroup(const ObjectPackage& pkg) {
    // As a full filing would lay them out: in each lane the objects that stay, in their order, then those new
    // to it in list order.
    std::sort(vctArrivals.begin(), vctArrivals.end());
    std::size_t ulRoutes = vctLanes.size();
    vctFill.assign(ulRoutes, 0);
    for (std::size_t ulIndex : vctArrivals) {
        ++vctFill[vctRouteBefore[ulIndex]];
    }
    std::size_t ulTotal = 0;
    vctSpare.clear();
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Lane& lane = vctLanes[r];
        std::size_t ulArriving = vctFill[r];
        std::size_t ulBegin = ulTotal;
        for (std::size_t k = lane.ulBegin; k < lane.ulEnd; ++k) {
            if (vctRouteBefore[vctEntries[k].ulIndex] == r) {
                vctSpare.push_back(vctEntries[k]);
            }
        }
        vctFill[r] = vctSpare.size();  // where the arrivals go
        vctSpare.resize(vctSpare.size() + ulArriving);
        ulTotal = vctSpare.size();
        lane.ulBegin = ulBegin;
        lane.ulEnd = ulTotal;
    }
    vctEntries.swap(vctSpare);
    for (std::size_t ulIndex : vctArrivals) {
        std::size_t ulRoute = vctRouteBefore[ulIndex];
        FillEntry(pkg, vctEntries[vctFill[ulRoute]++], ulIndex, ulRoute);
    }
    std::size_t ulKept = 0;
    for (std::size_t ulIndex : vctUnfiled) {
        if (vctRouteBefore[ulIndex] == NoRoute) {
            vctUnfiled[ulKept++] = ulIndex;
        }
    }
    vctUnfiled.resize(ulKept);
}

void SpacingIndex::LayOutLanes(const ObjectPackage& pkg) {
    // Laid out by route, first in the order the previous pass left them, then those new to their route.
    std::size_t ulRoutes = vctLanes.size();
    std::size_t ulObjects = vctRouteNow.size();
    vctOrder.resize(vctEntries.size());
    for (std::size_t k = 0; k < vctEntries.size(); ++k) {
        vctOrder[k] = vctEntries[k].ulIndex;
    }
    for (Lane& lane : vctLanes) {
        lane.ulBegin = 0;
        lane.ulEnd = 0;
        lane.dblLonSpan = 0.0;
    }
    for (std::size_t ulRoute : vctRouteNow) {
        if (ulRoute != NoRoute) {
            vctLanes[ulRoute].ulEnd += 1;  // a count until the ranges are laid out below
        }
    }
    std::size_t ulTotal = 0;
    vctFill.resize(ulRoutes);
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Lane& lane = vctLanes[r];
        lane.ulBegin = ulTotal;
        ulTotal += lane.ulEnd;
        lane.ulEnd = ulTotal;
        vctFill[r] = lane.ulBegin;
    }
    vctEntries.resize(ulTotal);
    // vctOrder holds exactly the objects filed under a route the last time, each once: those still on that
    // route go first, in the order they had.
    for (std::size_t ulIndex : vctOrder) {
        if (ulIndex < ulObjects && ulIndex < vctRouteBefore.size() && vctRouteNow[ulIndex] != NoRoute &&
            vctRouteNow[ulIndex] == vctRouteBefore[ulIndex]) {
            std::size_t ulRoute = vctRouteNow[ulIndex];
            FillEntry(pkg, vctEntries[vctFill[ulRoute]++], ulIndex, ulRoute);
        }
    }
    for (std::size_t i = 0; i < ulObjects; ++i) {
        std::size_t ulRoute = vctRouteNow[i];
        if (ulRoute != NoRoute && (i >= vctRouteBefore.size() || vctRouteBefore[i] != ulRoute)) {
            FillEntry(pkg, vctEntries[vctFill[ulRoute]++], i, ulRoute);
        }
    }
}

inline void SpacingIndex::FillEntry(const ObjectPackage& pkg, Entry& entry, std::size_t ulIndex,
                                    std::size_t ulRoute) {
    const AnimObj& obj = pkg.vctAnimObjs[ulIndex];
    Lane& lane = vctLanes[ulRoute];
    double dblCos =
        CosNear(lane.dblCosRef, lane.dblSinRef, lane.dblRefLat * kDegToRad, obj.dblDrawnLat * kDegToRad);
    entry.dblCoord[0] = obj.dblDrawnLat;
    entry.dblCoord[1] = RelativeLon(obj.dblDrawnLon, lane.dblRefLon);
    entry.dblCosLat = dblCos;
    entry.ulIndex = ulIndex;
    // Objects about to enter another route keep their distance to that route's objects too.
    std::size_t ulNext = obj.ulNextRoute;
    entry.ulNext = ulNext != AnimObj::NoIndex && ulNext != ulRoute && vctLanes[ulNext].fltSpacing > 0.0f
                       ? ulNext
                       : NoRoute;
    entry.fltSpeed = obj.fltSpeed;
    dblMinCosLat = std::min(dblMinCosLat, dblCos);
    lane.dblLonSpan = std::max(lane.dblLonSpan, std::fabs(entry.dblCoord[1]));
}

void SpacingIndex::SetReach(const ObjectPackage& pkg, std::size_t ulRoute) {
    Lane& lane = vctLanes[ulRoute];
    // Routes mostly share a spacing, and the bound on the cosines is the same for every lane of a pass: the
    // radius and reaches are worked out once for each spacing met in a row.
    float fltSpacing = pkg.vctRoutes[ulRoute].fltMinSpacing;
    if (!(fltSpacing == reachMemo.fltSpacing && dblMinCosLat == reachMemo.dblMinCosLat)) {
        reachMemo.fltSpacing = fltSpacing;
        reachMemo.dblMinCosLat = dblMinCosLat;
        reachMemo.dblRadius = SearchRadius(fltSpacing);
        reachMemo.dblRadiusTerm = TermOfDistance(reachMemo.dblRadius);
        reachMemo.dblLatReach = LatReach(reachMemo.dblRadius);
        reachMemo.dblLonReach = LonReach(reachMemo.dblRadius);
    }
    lane.dblRadius = reachMemo.dblRadius;
    lane.dblRadiusTerm = reachMemo.dblRadiusTerm;
    lane.dblLatReach = reachMemo.dblLatReach;
    lane.dblLonReach = reachMemo.dblLonReach;
    lane.bScanOnly = !(lane.dblRadius < kLargestSweepRadius) || !(lane.dblLonReach < kLargestLonReach) ||
                     !(lane.dblLonSpan <= kWidestLaneLon);
    // Within the box round this lane's followers every angle between neighbours is small enough for the
    // series and the midpoint rule, and every cosine large enough: the checks for that can be left out.
    lane.bNear = !lane.bScanOnly && lane.dblLatReach * kDegToRad <= 0.5 * kConeSeriesLimit &&
                 lane.dblLatReach * kDegToRad <= kSeriesLimit &&
                 lane.dblLonReach * kDegToRad <= kSeriesLimit &&
                 lane.dblRadius <= kSeriesLimit * kEarthRadius && dblMinCosLat >= kConeMinCosLat;
    // Every object filed now has a cosine of at least dblMinCosLat (kept on the safe side), so its latitude
    // is at most the one of that cosine: when that lies a margin below kLargestSideLat less the reach,
    // SideAllowed holds for every follower of the lane. The cosine of the limit is kept with the reach it
    // was worked out for.
    if (!(lane.dblSideReach == lane.dblLatReach)) {
        lane.dblSideReach = lane.dblLatReach;
        double dblLimit = kLargestSideLat - lane.dblLatReach - kSideMargin;
        lane.dblSideCos = dblLimit > 0.0 ? std::cos(dblLimit * kDegToRad) : 2.0;
    }
    lane.bSidesAllowed = dblMinCosLat >= lane.dblSideCos;
    lane.dblReachPerMetre[0] = lane.dblLatReach / lane.dblRadius;
    lane.dblReachPerMetre[1] = lane.dblLonReach / lane.dblRadius;
}

void SpacingIndex::SortLane(Lane& lane) {
    // Insertion sort from the previous frame's order, which objects moving a little barely disturb.
    Entry* pEntries = vctEntries.data() + lane.ulBegin;
    std::size_t ulCount = lane.ulEnd - lane.ulBegin;
    const int intAxis = lane.intAxis;
    std::size_t ulMoves = 0;
    const std::size_t ulMoveLimit = kMovesPerObject * ulCount;
    for (std::size_t k = 1; k < ulCount; ++k) {
        if (!(pEntries[k].dblCoord[intAxis] < pEntries[k - 1].dblCoord[intAxis])) {
            continue;
        }
        Entry entry = pEntries[k];
        std::size_t j = k;
        do {
            pEntries[j] = pEntries[j - 1];
            --j;
            ++ulMoves;
        } while (j > 0 && entry.dblCoord[intAxis] < pEntries[j - 1].dblCoord[intAxis]);
        pEntries[j] = entry;
        if (ulMoves > ulMoveLimit) {
            // Not the order of a previous frame (another package's, or a shuffled list).
            std::sort(pEntries, pEntries + ulCount, [intAxis](const Entry& a, const Entry& b) {
                return a.dblCoord[intAxis] < b.dblCoord[intAxis];
            });
            return;
        }
    }
}

TVO_ALWAYS_INLINE void SpacingIndex::CollectCandidates(const ObjectPackage& pkg, const Follower& follower,
                                                       std::size_t ulRoute, std::size_t ulSelf) {
    const Lane& lane = vctLanes[ulRoute];
    if (lane.ulBegin == lane.ulEnd) {
        return;
    }
    const Lane& own = *follower.pOwn;
    bool bSkipSamePlace = ulSelf != NoRoute;
    // In its own lane the follower's entry holds its coordinates already.
    double dblCoord[2] = {follower.dblOwnCoord[0], follower.dblOwnCoord[1]};
    if (!bSkipSamePlace) {
        dblCoord[1] = RelativeLon(follower.dblLon, lane.dblRefLon);
    }
    if (lane.bScanOnly || own.bScanOnly || !(std::fabs(dblCoord[1]) <= kWidestLaneLon)) {
        ScanLane(pkg, follower, lane, bSkipSamePlace);
        return;
    }
    const int intAxis = lane.intAxis;
    const int intCross = 1 - intAxis;
    const double dblReach[2] = {own.dblLatReach, own.dblLonReach};
    const double dblKey = dblCoord[intAxis];
    const Entry* pEntries = vctEntries.data();
    auto consider = [&](std::size_t ulJ)
#if defined(__GNUC__)
                        __attribute__((always_inline))
#endif
    {
        const Entry& entry = pEntries[ulJ];
        double dblDCross = entry.dblCoord[intCross] - dblCoord[intCross];
        if (ulJ == ulSelf || std::fabs(dblDCross) > dblReach[intCross]) {
            return false;  // itself, or outside the box: certainly farther than the radius
        }
        double dblDKey = entry.dblCoord[intAxis] - dblKey;
        double dblDLat = intAxis == 0 ? dblDKey : dblDCross;
        double dblDLon = intAxis == 0 ? dblDCross : dblDKey;
        return ConsiderEntry(pkg, follower, entry, dblDLat * kDegToRad, dblDLon * kDegToRad, bSkipSamePlace);
    };
    // Once an object ahead is found, anything farther along the axis than its distance (and a margin far
    // beyond the estimate's error and the rounding to float) can neither be nearer nor tie with it.
    auto cut = [&](double dblReachNow) {
        double dblDistance = vctCandidates.back().dblDistance * (1.0 + 1e-6) + 1e-3;
        return dblDistance < own.dblRadius
                   ? std::min(dblReachNow, dblDistance * own.dblReachPerMetre[intAxis])
                   : dblReachNow;
    };

    int intSide = SideAllowed(follower.dblLat, own.dblLatReach) ? follower.pTrig->chrSide[intAxis] : 0;
    if (intSide > 0) {
        // Facing up the axis: from a hair behind it upwards, nearest first.
        double dblAhead = dblReach[intAxis];
        std::size_t j = FirstAtLeast(lane, dblKey - kBehindMargin, ulSelf);
        for (; j < lane.ulEnd && pEntries[j].dblCoord[intAxis] - dblKey <= dblAhead; ++j) {
            if (consider(j)) {
                dblAhead = cut(dblAhead);
            }
        }
        return;
    }
    if (intSide < 0) {
        // Facing down the axis: from a hair behind it downwards.
        double dblAhead = dblReach[intAxis];
        std::size_t j = FirstAbove(lane, dblKey + kBehindMargin, ulSelf);
        for (; j > lane.ulBegin && dblKey - pEntries[j - 1].dblCoord[intAxis] <= dblAhead; --j) {
            if (consider(j - 1)) {
                dblAhead = cut(dblAhead);
            }
        }
        return;
    }
    std::size_t j = FirstAtLeast(lane, dblKey - dblReach[intAxis], ulSelf);
    for (; j < lane.ulEnd && pEntries[j].dblCoord[intAxis] <= dblKey + dblReach[intAxis]; ++j) {
        consider(j);
    }
}

inline std::size_t SpacingIndex::FirstAtLeast(const Lane& lane, double dblValue, std::size_t ulSelf) const {
    const Entry* pEntries = vctEntries.data();
    const int intAxis = lane.intAxis;
    if (ulSelf == NoRoute) {
        return static_cast<std::size_t>(
            std::lower_bound(
                pEntries + lane.ulBegin, pEntries + lane.ulEnd, dblValue,
                [intAxis](const Entry& entry, double dblAt) { return entry.dblCoord[intAxis] < dblAt; }) -
            pEntries);
    }
    // From the follower's own place, which is at least the value: its neighbours are near.
    std::size_t j = ulSelf;
    while (j > lane.ulBegin && pEntries[j - 1].dblCoord[intAxis] >= dblValue) {
        --j;
    }
    return j;
}

inline std::size_t SpacingIndex::FirstAbove(const Lane& lane, double dblValue, std::size_t ulSelf) const {
    const Entry* pEntries = vctEntries.data();
    const int intAxis = lane.intAxis;
    if (ulSelf == NoRoute) {
        return static_cast<std::size_t>(
            std::upper_bound(
                pEntries + lane.ulBegin, pEntries + lane.ulEnd, dblValue,
                [intAxis](double dblAt, const Entry& entry) { return dblAt < entry.dblCoord[intAxis]; }) -
            pEntries);
    }
    // From just above the follower's own place, which is at most the value.
    std::size_t j = ulSelf + 1;
    while (j < lane.ulEnd && pEntries[j].dblCoord[intAxis] <= dblValue) {
        ++j;
    }
    return j;
}

TVO_ALWAYS_INLINE bool SpacingIndex::ConsiderEntry(const ObjectPackage& pkg, const Follower& follower,
                                                   const Entry& entry, double dblDLat, double dblDLon,
                                                   bool bSkipSamePlace) {
    const Lane& own = *follower.pOwn;
    double dblTerm = own.bNear ? HaversineTermSeries(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat)
                               : HaversineTerm(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat);
    // The radius has a margin far wider than the estimate's error: beyond it nothing reacts.
    if (!(dblTerm <= own.dblRadiusTerm)) {
        return false;
    }
    const AnimObj& obj = *follower.pObj;
    const AnimObj& other = pkg.vctAnimObjs[entry.ulIndex];
    if (bSkipSamePlace && other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance) {
        return false;  // an object on the very same spot
    }
    ConeResult cone = ConeResult::Unsure;
    const HeadingTrig& trig = *follower.pTrig;
    if (trig.bPlain) {
        cone =
            own.bNear
                ? InConeNear(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat, trig.dblSin, trig.dblCos)
                : InCone(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat, trig.dblSin, trig.dblCos);
    }
    if (cone == ConeResult::Outside || (cone == ConeResult::Unsure && !InConeExactly(obj, other))) {
        return false;
    }
    double dblDistance = own.bNear ? DistanceOfTermNear(dblTerm) : DistanceOfTerm(dblTerm);
    vctCandidates.push_back(Candidate{entry.ulIndex, entry.fltSpeed, false, dblDistance});
    return true;
}

void SpacingIndex::ScanLane(const ObjectPackage& pkg, const Follower& follower, const Lane& lane,
                            bool bSkipSamePlace) {
    // No sweep: every object of the route, with the exact distance and bearing.
    const AnimObj& obj = *follower.pObj;
    for (std::size_t k = lane.ulBegin; k < lane.ulEnd; ++k) {
        const Entry& entry = vctEntries[k];
        const AnimObj& other = pkg.vctAnimObjs[entry.ulIndex];
        if (bSkipSamePlace && other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance) {
            continue;
        }
        double dblGap = ExactDistance(obj, other);
        if (!(dblGap <= follower.pOwn->dblRadius) || !InConeExactly(obj, other)) {
            continue;
        }
        vctCandidates.push_back(Candidate{entry.ulIndex, entry.fltSpeed, true, dblGap});
    }
}
