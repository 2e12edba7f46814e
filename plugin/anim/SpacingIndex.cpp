#include "anim/SpacingIndex.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "objects/ObjectPackage.h"

namespace {

// Objects ahead within this angle of an object's heading count for its spacing, degrees.
constexpr double dblAheadAngle = 45.0;
// A follower reacts to an object closer than this many minimum spacings (follow gap under 4 spacings).
constexpr double dblReactSpacings = 5.0;
// The search radius is a little wider than the reaction distance, so that no rounding of the distance or
// of the follow gap can put a reacting object outside it: a relative and an absolute margin (metres).
constexpr double dblRadiusFactor = 1.002;
constexpr double dblRadiusMargin = 0.01;
// Radii beyond this (metres) are not worth a grid: the route is examined object by object.
constexpr double dblLargestGridRadius = 1.0e6;
// Boxes are widened by this relative margin over their exact half-widths.
constexpr double dblBoxMargin = 1.0e-6;
// Grid rows and columns stay well within 32 bits; beyond this a route is examined object by object.
constexpr double dblLargestCellNumber = 1.0e9;
// A grid spans at most this many degrees of longitude, so that relative longitudes never wrap.
constexpr double dblWidestGridLon = 90.0;
// Below this many cells from a grid's reference, cell numbers are far more precise than the box margin.
constexpr double dblSmallCellNumber = 1.0e6;
constexpr std::int64_t intCellBias = std::int64_t{1} << 31;

// The close estimates below differ from what GetWorldDistance computes by less than this, metres: the
// series are good to far better than 1e-12 relative, and GetWorldDistance itself loses a few nanometres
// when it subtracts two nearly equal angles.
constexpr double dblDistanceSlack = 2.0e-8;
constexpr double dblDistanceSlackRelative = 1.0e-11;
// Angles up to this (radians) are taken by short series; beyond it by the library functions.
constexpr double dblSeriesLimit = 1.0e-3;
// Latitude offsets from a grid's reference up to this (radians) give their cosine by series.
constexpr double dblCosineSeriesLimit = 1.0e-2;
// Within this angle (radians) of the edge of the cone the estimate does not decide: the exact bearing does.
constexpr double dblConeDoubt = 1.0e-6;
// The cone is estimated only for latitude differences up to this (radians, about 640 m) and latitudes whose
// cosine is at least this (within about 84 degrees of the equator).
constexpr double dblConeSeriesLimit = 1.0e-4;
constexpr double dblConeMinCosLat = 0.1;
// Headings beyond this many degrees are unusual enough to decide every cone exactly.
constexpr double dblLargestPlainHeading = 720.0;

double SearchRadius(float fltSpacing) {
    return static_cast<double>(fltSpacing) * dblReactSpacings * dblRadiusFactor + dblRadiusMargin;
}

// Every point within dblRadius metres of another lies within this many degrees of latitude of it: the
// haversine distance is at least the earth radius times the latitude difference.
double LatReach(double dblRadius) {
    double dblAngle = std::min(dblRadius / dblEarthRadius, dblPi);
    return dblAngle * dblRadToDeg * (1.0 + dblBoxMargin) + 1e-12;
}

std::uint64_t CellKey(std::int64_t intRow, std::int64_t intCol) {
    return (static_cast<std::uint64_t>(intRow + intCellBias) << 32) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(intCol + intCellBias));
}

// floor() without the library call; values too large to matter (or not numbers) come back as they are and
// fail the callers' range checks.
double FloorOf(double x) {
    if (!(std::fabs(x) < 1e15)) {
        return x;
    }
    double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1.0 : t;
}

std::size_t SlotOf(std::uint64_t ulCell, unsigned intShift) {
    return static_cast<std::size_t>((ulCell * 0x9E3779B97F4A7C15ull) >> intShift);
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
}

// sin(x / 2), by series for the small angles between neighbours.
double SinHalf(double x) {
    double h = 0.5 * x;
    if (std::fabs(h) > dblSeriesLimit) {
        return std::sin(h);
    }
    double h2 = h * h;
    return h * (1.0 - h2 * (1.0 / 6.0) * (1.0 - h2 * (1.0 / 20.0)));
}

// The haversine term of two points dLat and dLon radians apart, whose latitudes have these cosines.
double HaversineTerm(double dblDLat, double dblDLon, double dblCos1, double dblCos2) {
    double s = SinHalf(dblDLat);
    double t = SinHalf(dblDLon);
    return s * s + dblCos1 * dblCos2 * t * t;
}

// The great-circle distance of a haversine term, metres.
double DistanceOfTerm(double dblTerm) {
    double y = std::sqrt(dblTerm);
    if (y > dblSeriesLimit) {
        return 2.0 * std::asin(std::min(y, 1.0)) * dblEarthRadius;
    }
    double y2 = y * y;
    return 2.0 * y * (1.0 + y2 * (1.0 / 6.0) * (1.0 + y2 * 0.45)) * dblEarthRadius;
}

// The haversine term of a distance in metres.
double TermOfDistance(double dblDistance) {
    double dblHalf = std::min(dblDistance / (2.0 * dblEarthRadius), dblPi / 2.0);
    double s = std::sin(dblHalf);
    return s * s;
}

// cos(ref + d) from the cosine and sine of ref, by series for small d.
double CosNear(double dblCosRef, double dblSinRef, double dblRefRad, double dblLatRad) {
    double d = dblLatRad - dblRefRad;
    if (std::fabs(d) > dblCosineSeriesLimit) {
        return std::cos(dblLatRad);
    }
    double d2 = d * d;
    double dblCosD = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0) * (1.0 - d2 * (1.0 / 30.0)));
    double dblSinD = d * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0) * (1.0 - d2 * (1.0 / 42.0))));
    return dblCosRef * dblCosD - dblSinRef * dblSinD;
}

// Sine and cosine of a heading in degrees (at most dblLargestPlainHeading), good to about 1e-11: far finer
// than the cone estimate needs, at a fraction of the library's price.
void HeadingSinCos(double dblHeading, double* dblSin, double* dblCos) {
    double dblQuarters = dblHeading * (1.0 / 90.0);
    long long intQuarter = static_cast<long long>(dblQuarters + (dblQuarters >= 0.0 ? 0.5 : -0.5));
    double r = (dblHeading - 90.0 * static_cast<double>(intQuarter)) * dblDegToRad;  // within +-pi/4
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
ConeResult InCone(double dblDLat, double dblDLon, double dblCos1, double dblCos2, double dblSinH,
                  double dblCosH) {
    static const double dblCosInner = std::cos(dblAheadAngle * dblDegToRad - dblConeDoubt);
    static const double dblCosOuter = std::cos(dblAheadAngle * dblDegToRad + dblConeDoubt);
    // The midpoint rule is good to far better than the doubt only over short distances away from the poles.
    if (std::fabs(dblDLat) > dblConeSeriesLimit || dblCos1 < dblConeMinCosLat || dblCos2 < dblConeMinCosLat) {
        return ConeResult::Unsure;
    }
    double dblHalf = 0.5 * dblDLat;
    double dblNorth = dblDLat * 2.0 * (1.0 - dblHalf * dblHalf * 0.5) / (dblCos1 + dblCos2);
    double dblEast = dblDLon;
    double dblNorm2 = dblNorth * dblNorth + dblEast * dblEast;
    if (!(dblNorm2 > 1e-24)) {
        return ConeResult::Unsure;  // the same spot, or all but: the exact bearing says
    }
    double dblDot = dblEast * dblSinH + dblNorth * dblCosH;
    double dblDot2 = dblDot * dblDot;
    if (dblDot > 0.0 && dblDot2 >= dblCosInner * dblCosInner * dblNorm2) {
        return ConeResult::Inside;
    }
    if (dblDot <= 0.0 || dblDot2 <= dblCosOuter * dblCosOuter * dblNorm2) {
        return ConeResult::Outside;
    }
    return ConeResult::Unsure;
}

bool InConeExactly(const AnimObj& obj, const AnimObj& other) {
    double dblBearing =
        GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
    return !(GetHeadingDifference(dblBearing, obj.dblDrawnHeading) > dblAheadAngle);
}

double ExactDistance(const AnimObj& obj, const AnimObj& other) {
    return GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
}

}  // namespace

double SpacingIndex::LonReach(double dblRadius) const {
    // For two points with latitudes p1, p2 within dblRadius r of each other, haversine gives
    // cos(p1) cos(p2) sin^2(dLon / 2) <= sin^2(r / 2R), and both cosines are at least dblMinCosLat.
    double dblHalfAngle = std::min(dblRadius / (2.0 * dblEarthRadius), dblPi / 2.0);
    double dblSine = std::sin(dblHalfAngle) / dblMinCosLat;
    if (!(dblMinCosLat > 0.0) || !(dblSine < 1.0)) {
        return 180.0;
    }
    return 2.0 * std::asin(dblSine) * dblRadToDeg * (1.0 + dblBoxMargin) + 1e-12;
}

void SpacingIndex::Update(ObjectPackage& pkg) {
    FileObjects(pkg);
    std::size_t ulRoutes = pkg.vctRoutes.size();
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        BuildGrid(pkg, r);
    }
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        AnimObj& obj = pkg.vctAnimObjs[i];
        if (!obj.bActive || obj.ulRoute >= ulRoutes) {
            continue;
        }
        float fltSpacing = pkg.vctRoutes[obj.ulRoute].fltMinSpacing;
        if (!(fltSpacing >= 0.0f)) {
            continue;
        }
        // Objects about to enter another route keep their distance to that route's objects too.
        bool bNextRoute = obj.ulNextRoute != AnimObj::NoIndex && obj.ulNextRoute != obj.ulRoute &&
                          pkg.vctRoutes.at(obj.ulNextRoute).fltMinSpacing > 0.0f;
        // With no spacing nothing is ever close enough to follow.
        if (!(fltSpacing > 0.0f) || !HasPosition(obj)) {
            StopFollowing(obj);
            continue;
        }
        Follow(pkg, obj, i, fltSpacing, bNextRoute);
    }
}

void SpacingIndex::Follow(const ObjectPackage& pkg, AnimObj& obj, std::size_t ulIndex, float fltSpacing,
                          bool bNextRoute) {
    Follower follower;
    follower.pObj = &obj;
    follower.pOwn = &vctGroups[obj.ulRoute];
    follower.dblCosLat = vctCosLat[ulIndex];
    follower.bExactCone = !(std::fabs(obj.dblDrawnHeading) <= dblLargestPlainHeading);

    vctCandidates.clear();
    CollectCandidates(pkg, follower, obj.ulRoute, true);
    std::sort(vctCandidates.begin(), vctCandidates.end());
    std::size_t ulOwn = vctCandidates.size();
    if (bNextRoute) {
        CollectCandidates(pkg, follower, obj.ulNextRoute, false);
        std::sort(vctCandidates.begin() + static_cast<std::ptrdiff_t>(ulOwn), vctCandidates.end());
    }

    float fltNearest = -1.0f;
    float fltSpeedAhead = 0.0f;
    if (!NearestInListOrder(pkg, obj, &fltNearest, &fltSpeedAhead)) {
        StopFollowing(obj);
        return;
    }
    float fltGap = fltNearest - fltSpacing;
    if (!(fltGap < 4.0f * fltSpacing)) {
        StopFollowing(obj);
        return;
    }
    obj.fltNearestGap = fltNearest;
    obj.fltFollowGap = fltGap;
    obj.fltFollowSpeed = fltSpeedAhead;
    if (obj.fltSpeed > obj.fltFollowSpeed) {
        float fltShare = fltGap / (4.0f * fltSpacing);
        obj.fltFollowSpeed *= fltShare * fltShare;  // the closer, the slower
    }
    if (fltGap <= 0.0f) {
        obj.fltFollowGap = 0.0f;
        obj.fltFollowSpeed = 0.0f;
    }
}

bool SpacingIndex::NearestInListOrder(const ObjectPackage& pkg, const AnimObj& obj, float* fltNearest,
                                      float* fltSpeedAhead) {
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
            candidate.bExact ? 0.0 : dblDistanceSlack + candidate.dblDistance * dblDistanceSlackRelative;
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
        bFound = true;
    }
    *fltNearest = fltBest;
    return bFound;
}

void SpacingIndex::FileObjects(const ObjectPackage& pkg) {
    // Objects that can be followed, in list order, each route's first one its grid's reference; then a
    // counting sort by route, which keeps each route's objects in list order.
    std::size_t ulRoutes = pkg.vctRoutes.size();
    vctGroups.assign(ulRoutes, Group());
    vctCosLat.resize(pkg.vctAnimObjs.size());
    vctFiled.clear();
    vctRouteOfFiled.clear();
    dblMinCosLat = 1.0;
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        const AnimObj& obj = pkg.vctAnimObjs[i];
        if (!obj.bActive || obj.ulRoute >= ulRoutes || !(pkg.vctRoutes[obj.ulRoute].fltMinSpacing > 0.0f) ||
            !HasPosition(obj)) {
            continue;
        }
        Group& group = vctGroups[obj.ulRoute];
        if (group.ulEnd == 0) {
            group.dblRefLat = obj.dblDrawnLat;
            group.dblRefLon = obj.dblDrawnLon;
            group.dblCosRef = std::cos(obj.dblDrawnLat * dblDegToRad);
            group.dblSinRef = std::sin(obj.dblDrawnLat * dblDegToRad);
        }
        group.ulEnd += 1;  // a count until the ranges are laid out below
        double dblCos = CosNear(group.dblCosRef, group.dblSinRef, group.dblRefLat * dblDegToRad,
                                obj.dblDrawnLat * dblDegToRad);
        vctCosLat[i] = dblCos;
        dblMinCosLat = std::min(dblMinCosLat, dblCos);
        vctFiled.push_back(
            Entry{i, obj.ulLeg, obj.dblDistance, obj.dblDrawnLat, obj.dblDrawnLon, dblCos, obj.fltSpeed});
        vctRouteOfFiled.push_back(obj.ulRoute);
    }
    // The box widths rest on this bound: keep it on the safe side of the series.
    dblMinCosLat *= 1.0 - 1e-9;

    std::size_t ulTotal = 0;
    vctFill.resize(ulRoutes);
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Group& group = vctGroups[r];
        group.ulBegin = ulTotal;
        ulTotal += group.ulEnd;
        group.ulEnd = ulTotal;
        vctFill[r] = group.ulBegin;
    }
    vctOrder.resize(ulTotal);
    for (std::size_t k = 0; k < vctFiled.size(); ++k) {
        vctOrder[vctFill[vctRouteOfFiled[k]]++] = k;
    }
    vctFiledCells.resize(ulTotal);
    vctEntries.resize(ulTotal);
    vctCells.resize(ulTotal);
    vctSlotStart.clear();
}

void SpacingIndex::BuildGrid(const ObjectPackage& pkg, std::size_t ulRoute) {
    Group& group = vctGroups[ulRoute];
    if (group.ulBegin == group.ulEnd) {
        return;
    }
    // The cells are one search reach of the route's own objects wide.
    group.dblRadius = SearchRadius(pkg.vctRoutes[ulRoute].fltMinSpacing);
    group.dblRadiusTerm = TermOfDistance(group.dblRadius);
    group.dblLatReach = LatReach(group.dblRadius);
    group.dblLonReach = LonReach(group.dblRadius);
    group.dblCellLat = 2.0 * group.dblLatReach;
    group.dblCellLon = 2.0 * group.dblLonReach;
    group.bScanOnly = !(group.dblRadius < dblLargestGridRadius) || !(group.dblLonReach < 180.0);
    for (std::size_t k = group.ulBegin; k < group.ulEnd && !group.bScanOnly; ++k) {
        Entry& filed = vctFiled[vctOrder[k]];
        filed.dblLat -= group.dblRefLat;
        filed.dblLon = RelativeLon(filed.dblLon, group.dblRefLon);
        double dblRow = FloorOf(filed.dblLat / group.dblCellLat);
        double dblCol = FloorOf(filed.dblLon / group.dblCellLon);
        if (!(std::fabs(dblRow) < dblLargestCellNumber && std::fabs(dblCol) < dblLargestCellNumber &&
              std::fabs(filed.dblLon) <= dblWidestGridLon / 2.0)) {
            group.bScanOnly = true;  // examined one by one, by the objects' own positions
            break;
        }
        vctFiledCells[k] = CellKey(static_cast<std::int64_t>(dblRow), static_cast<std::int64_t>(dblCol));
    }
    if (group.bScanOnly) {
        for (std::size_t k = group.ulBegin; k < group.ulEnd; ++k) {
            vctEntries[k] = vctFiled[vctOrder[k]];
        }
        return;
    }
    // A counting sort by slot: a table of at least twice as many slots as objects, so that a slot holds
    // about one cell.
    std::size_t ulCount = group.ulEnd - group.ulBegin;
    unsigned intBits = 3;
    while ((std::size_t{1} << intBits) < 2 * ulCount) {
        ++intBits;
    }
    group.intSlotShift = 64 - intBits;
    group.ulSlotBase = vctSlotStart.size();
    vctSlotStart.resize(group.ulSlotBase + (std::size_t{1} << intBits) + 1, 0);
    std::size_t* pSlots = vctSlotStart.data() + group.ulSlotBase;
    std::size_t ulSlots = std::size_t{1} << intBits;
    for (std::size_t k = group.ulBegin; k < group.ulEnd; ++k) {
        pSlots[SlotOf(vctFiledCells[k], group.intSlotShift)] += 1;
    }
    // Each slot's end, then filled from the back so that each slot's start is left behind and objects
    // keep their list order within a slot.
    std::size_t ulRunning = group.ulBegin;
    for (std::size_t slot = 0; slot < ulSlots; ++slot) {
        ulRunning += pSlots[slot];
        pSlots[slot] = ulRunning;
    }
    pSlots[ulSlots] = group.ulEnd;
    for (std::size_t k = group.ulEnd; k-- > group.ulBegin;) {
        std::size_t ulPlace = --pSlots[SlotOf(vctFiledCells[k], group.intSlotShift)];
        vctEntries[ulPlace] = vctFiled[vctOrder[k]];
        vctCells[ulPlace] = vctFiledCells[k];
    }
}

void SpacingIndex::CollectCandidates(const ObjectPackage& pkg, Follower& follower, std::size_t ulRoute,
                                     bool bSkipSamePlace) {
    const Group& group = vctGroups[ulRoute];
    if (group.ulBegin == group.ulEnd) {
        return;
    }
    const AnimObj& obj = *follower.pObj;
    double dblLatReach = follower.pOwn->dblLatReach;
    double dblLonReach = follower.pOwn->dblLonReach;
    if (group.bScanOnly || follower.pOwn->bScanOnly) {
        ScanGroup(pkg, follower, group, bSkipSamePlace);
        return;
    }
    double dblLat = obj.dblDrawnLat - group.dblRefLat;
    double dblLon = RelativeLon(obj.dblDrawnLon, group.dblRefLon);
    double dblRowLo = 0.0;
    double dblRowHi = 0.0;
    double dblColLo = 0.0;
    double dblColHi = 0.0;
    double dblRow = dblLat / group.dblCellLat;
    double dblCol = dblLon / group.dblCellLon;
    if (&group == follower.pOwn && std::fabs(dblRow) < dblSmallCellNumber &&
        std::fabs(dblCol) < dblSmallCellNumber) {
        // On its own route the box is half a cell either way: always two rows and two columns.
        dblRowLo = FloorOf(dblRow - 0.5);
        dblRowHi = dblRowLo + 1.0;
        dblColLo = FloorOf(dblCol - 0.5);
        dblColHi = dblColLo + 1.0;
    } else {
        dblRowLo = FloorOf((dblLat - dblLatReach) / group.dblCellLat);
        dblRowHi = FloorOf((dblLat + dblLatReach) / group.dblCellLat);
        dblColLo = FloorOf((dblLon - dblLonReach) / group.dblCellLon);
        dblColHi = FloorOf((dblLon + dblLonReach) / group.dblCellLon);
        double dblCells = (dblRowHi - dblRowLo + 1.0) * (dblColHi - dblColLo + 1.0);
        bool bGridUsable =
            std::fabs(dblRowLo) < dblLargestCellNumber && std::fabs(dblRowHi) < dblLargestCellNumber &&
            std::fabs(dblColLo) < dblLargestCellNumber && std::fabs(dblColHi) < dblLargestCellNumber;
        // A box of more cells than the route has objects is cheaper to examine object by object.
        if (!bGridUsable || !(dblCells <= static_cast<double>(group.ulEnd - group.ulBegin))) {
            ScanGroup(pkg, follower, group, bSkipSamePlace);
            return;
        }
    }
    const std::size_t* pSlots = vctSlotStart.data() + group.ulSlotBase;
    for (std::int64_t intRow = static_cast<std::int64_t>(dblRowLo);
         intRow <= static_cast<std::int64_t>(dblRowHi); ++intRow) {
        for (std::int64_t intCol = static_cast<std::int64_t>(dblColLo);
             intCol <= static_cast<std::int64_t>(dblColHi); ++intCol) {
            std::uint64_t ulCell = CellKey(intRow, intCol);
            std::size_t ulSlot = SlotOf(ulCell, group.intSlotShift);
            for (std::size_t e = pSlots[ulSlot]; e < pSlots[ulSlot + 1]; ++e) {
                if (vctCells[e] != ulCell) {
                    continue;  // another cell in the same slot
                }
                const Entry& entry = vctEntries[e];
                double dblDLat = entry.dblLat - dblLat;
                double dblDLon = entry.dblLon - dblLon;
                if (std::fabs(dblDLat) > dblLatReach || std::fabs(dblDLon) > dblLonReach) {
                    continue;  // outside the box: certainly farther than the radius
                }
                ConsiderEntry(pkg, follower, entry, dblDLat * dblDegToRad, dblDLon * dblDegToRad,
                              bSkipSamePlace);
            }
        }
    }
}

void SpacingIndex::ConsiderEntry(const ObjectPackage& pkg, Follower& follower, const Entry& entry,
                                 double dblDLat, double dblDLon, bool bSkipSamePlace) {
    double dblTerm = HaversineTerm(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat);
    // The radius has a margin far wider than the estimate's error: beyond it nothing reacts.
    if (!(dblTerm <= follower.pOwn->dblRadiusTerm)) {
        return;
    }
    const AnimObj& obj = *follower.pObj;
    if (bSkipSamePlace && entry.ulLeg == obj.ulLeg && entry.dblDistance == obj.dblDistance) {
        return;  // itself, or an object on the very same spot
    }
    ConeResult cone = ConeResult::Unsure;
    if (!follower.bExactCone) {
        if (!follower.bHeadingReady) {
            HeadingSinCos(obj.dblDrawnHeading, &follower.dblSinHeading, &follower.dblCosHeading);
            follower.bHeadingReady = true;
        }
        cone = InCone(dblDLat, dblDLon, follower.dblCosLat, entry.dblCosLat, follower.dblSinHeading,
                      follower.dblCosHeading);
    }
    if (cone == ConeResult::Outside ||
        (cone == ConeResult::Unsure && !InConeExactly(obj, pkg.vctAnimObjs[entry.ulIndex]))) {
        return;
    }
    vctCandidates.push_back(Candidate{entry.ulIndex, entry.fltSpeed, false, DistanceOfTerm(dblTerm)});
}

void SpacingIndex::ScanGroup(const ObjectPackage& pkg, const Follower& follower, const Group& group,
                             bool bSkipSamePlace) {
    // No grid: every object of the route, with the exact distance and bearing.
    const AnimObj& obj = *follower.pObj;
    for (std::size_t k = group.ulBegin; k < group.ulEnd; ++k) {
        const Entry& entry = vctEntries[k];
        if (bSkipSamePlace && entry.ulLeg == obj.ulLeg && entry.dblDistance == obj.dblDistance) {
            continue;
        }
        const AnimObj& other = pkg.vctAnimObjs[entry.ulIndex];
        double dblGap = ExactDistance(obj, other);
        if (!(dblGap <= follower.pOwn->dblRadius) || !InConeExactly(obj, other)) {
            continue;
        }
        vctCandidates.push_back(Candidate{entry.ulIndex, entry.fltSpeed, true, dblGap});
    }
}
