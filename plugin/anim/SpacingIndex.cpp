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
constexpr std::int64_t intCellBias = std::int64_t{1} << 31;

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

double RelativeLon(double dblLon, double dblRefLon) {
    return std::remainder(dblLon - dblRefLon, 360.0);
}

bool HasPosition(const AnimObj& obj) {
    return std::isfinite(obj.dblDrawnLat) && std::isfinite(obj.dblDrawnLon);
}

void StopFollowing(AnimObj& obj) {
    obj.fltNearestGap = -1.0f;
    obj.fltFollowGap = -1.0f;
    obj.fltFollowSpeed = 0.0f;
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
    GroupByRoute(pkg);
    std::size_t ulRoutes = pkg.vctRoutes.size();
    vctEntries.resize(vctMembers.size());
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
        double dblRadius = SearchRadius(fltSpacing);
        vctCandidates.clear();
        CollectCandidates(pkg, obj, obj.ulRoute, true, dblRadius);
        std::sort(vctCandidates.begin(), vctCandidates.end());
        std::size_t ulOwn = vctCandidates.size();
        if (bNextRoute) {
            CollectCandidates(pkg, obj, obj.ulNextRoute, false, dblRadius);
            std::sort(vctCandidates.begin() + static_cast<std::ptrdiff_t>(ulOwn), vctCandidates.end());
        }

        // The comparisons of a full scan in list order: a later object at the same distance wins.
        float fltNearest = -1.0f;
        float fltSpeedAhead = 0.0f;
        for (const Candidate& candidate : vctCandidates) {
            if (fltNearest == -1.0f || candidate.dblDistance <= fltNearest) {
                fltNearest = static_cast<float>(candidate.dblDistance);
                fltSpeedAhead = candidate.fltSpeed;
            }
        }
        float fltGap = fltNearest - fltSpacing;
        if (fltNearest == -1.0f || !(fltGap < 4.0f * fltSpacing)) {
            StopFollowing(obj);
            continue;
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
}

void SpacingIndex::GroupByRoute(const ObjectPackage& pkg) {
    // A counting sort of the objects that can be followed keeps each route's objects in list order.
    std::size_t ulRoutes = pkg.vctRoutes.size();
    vctGroups.assign(ulRoutes, Group());
    dblMinCosLat = 1.0;
    auto takesPart = [&pkg, ulRoutes](const AnimObj& obj) {
        return obj.bActive && obj.ulRoute < ulRoutes && pkg.vctRoutes[obj.ulRoute].fltMinSpacing > 0.0f &&
               HasPosition(obj);
    };
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        if (takesPart(obj)) {
            vctGroups[obj.ulRoute].ulEnd += 1;
            dblMinCosLat = std::min(dblMinCosLat, std::cos(std::fabs(obj.dblDrawnLat) * dblDegToRad));
        }
    }
    std::size_t ulTotal = 0;
    vctFill.resize(ulRoutes);
    for (std::size_t r = 0; r < ulRoutes; ++r) {
        Group& group = vctGroups[r];
        group.ulBegin = ulTotal;
        ulTotal += group.ulEnd;
        group.ulEnd = ulTotal;
        vctFill[r] = group.ulBegin;
    }
    vctMembers.resize(ulTotal);
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        const AnimObj& obj = pkg.vctAnimObjs[i];
        if (takesPart(obj)) {
            vctMembers[vctFill[obj.ulRoute]++] = i;
        }
    }
}

void SpacingIndex::BuildGrid(const ObjectPackage& pkg, std::size_t ulRoute) {
    Group& group = vctGroups[ulRoute];
    if (group.ulBegin == group.ulEnd) {
        return;
    }
    group.dblRadius = SearchRadius(pkg.vctRoutes[ulRoute].fltMinSpacing);
    group.dblCellLat = LatReach(group.dblRadius);
    group.dblCellLon = LonReach(group.dblRadius);
    const AnimObj& first = pkg.vctAnimObjs[vctMembers[group.ulBegin]];
    group.dblRefLat = first.dblDrawnLat;
    group.dblRefLon = first.dblDrawnLon;
    group.bScanOnly = !(group.dblRadius < dblLargestGridRadius) || !(group.dblCellLon < 180.0);
    if (group.bScanOnly) {
        return;
    }
    for (std::size_t k = group.ulBegin; k < group.ulEnd; ++k) {
        const AnimObj& obj = pkg.vctAnimObjs[vctMembers[k]];
        Entry& entry = vctEntries[k];
        entry.ulIndex = vctMembers[k];
        entry.dblLat = obj.dblDrawnLat - group.dblRefLat;
        entry.dblLon = RelativeLon(obj.dblDrawnLon, group.dblRefLon);
        double dblRow = std::floor(entry.dblLat / group.dblCellLat);
        double dblCol = std::floor(entry.dblLon / group.dblCellLon);
        if (!(std::fabs(dblRow) < dblLargestCellNumber && std::fabs(dblCol) < dblLargestCellNumber &&
              std::fabs(entry.dblLon) <= dblWidestGridLon / 2.0)) {
            group.bScanOnly = true;
            return;
        }
        entry.ulCell = CellKey(static_cast<std::int64_t>(dblRow), static_cast<std::int64_t>(dblCol));
    }
    std::sort(vctEntries.begin() + static_cast<std::ptrdiff_t>(group.ulBegin),
              vctEntries.begin() + static_cast<std::ptrdiff_t>(group.ulEnd),
              [](const Entry& a, const Entry& b) {
                  return a.ulCell != b.ulCell ? a.ulCell < b.ulCell : a.ulIndex < b.ulIndex;
              });
}

void SpacingIndex::CollectCandidates(const ObjectPackage& pkg, const AnimObj& obj, std::size_t ulRoute,
                                     bool bSkipSamePlace, double dblRadius) {
    const Group& group = vctGroups[ulRoute];
    if (group.ulBegin == group.ulEnd) {
        return;
    }
    double dblLatReach = LatReach(dblRadius);
    double dblLonReach = LonReach(dblRadius);
    if (group.bScanOnly || !(dblLonReach < 180.0)) {
        ScanGroup(pkg, obj, group, bSkipSamePlace, dblRadius);
        return;
    }
    double dblLat = obj.dblDrawnLat - group.dblRefLat;
    double dblLon = RelativeLon(obj.dblDrawnLon, group.dblRefLon);
    double dblRowLo = std::floor((dblLat - dblLatReach) / group.dblCellLat);
    double dblRowHi = std::floor((dblLat + dblLatReach) / group.dblCellLat);
    double dblColLo = std::floor((dblLon - dblLonReach) / group.dblCellLon);
    double dblColHi = std::floor((dblLon + dblLonReach) / group.dblCellLon);
    double dblCells = (dblRowHi - dblRowLo + 1.0) * (dblColHi - dblColLo + 1.0);
    bool bGridUsable =
        std::fabs(dblRowLo) < dblLargestCellNumber && std::fabs(dblRowHi) < dblLargestCellNumber &&
        std::fabs(dblColLo) < dblLargestCellNumber && std::fabs(dblColHi) < dblLargestCellNumber;
    // A box of more cells than the route has objects is cheaper to examine object by object.
    if (!bGridUsable || !(dblCells <= static_cast<double>(group.ulEnd - group.ulBegin))) {
        ScanGroup(pkg, obj, group, bSkipSamePlace, dblRadius);
        return;
    }
    auto itBegin = vctEntries.begin() + static_cast<std::ptrdiff_t>(group.ulBegin);
    auto itEnd = vctEntries.begin() + static_cast<std::ptrdiff_t>(group.ulEnd);
    std::int64_t intColLo = static_cast<std::int64_t>(dblColLo);
    std::int64_t intColHi = static_cast<std::int64_t>(dblColHi);
    for (std::int64_t intRow = static_cast<std::int64_t>(dblRowLo);
         intRow <= static_cast<std::int64_t>(dblRowHi); ++intRow) {
        // Within a row the cells are consecutive keys: one search finds the row's share of the box.
        std::uint64_t ulLast = CellKey(intRow, intColHi);
        auto it =
            std::lower_bound(itBegin, itEnd, CellKey(intRow, intColLo),
                             [](const Entry& entry, std::uint64_t ulKey) { return entry.ulCell < ulKey; });
        for (; it != itEnd && it->ulCell <= ulLast; ++it) {
            if (std::fabs(it->dblLat - dblLat) > dblLatReach ||
                std::fabs(it->dblLon - dblLon) > dblLonReach) {
                continue;  // outside the box: certainly farther than the radius
            }
            ConsiderCandidate(obj, pkg.vctAnimObjs[it->ulIndex], it->ulIndex, bSkipSamePlace, dblRadius);
        }
    }
}

void SpacingIndex::ScanGroup(const ObjectPackage& pkg, const AnimObj& obj, const Group& group,
                             bool bSkipSamePlace, double dblRadius) {
    for (std::size_t k = group.ulBegin; k < group.ulEnd; ++k) {
        ConsiderCandidate(obj, pkg.vctAnimObjs[vctMembers[k]], vctMembers[k], bSkipSamePlace, dblRadius);
    }
}

void SpacingIndex::ConsiderCandidate(const AnimObj& obj, const AnimObj& other, std::size_t ulIndex,
                                     bool bSkipSamePlace, double dblRadius) {
    if (bSkipSamePlace && other.ulLeg == obj.ulLeg && other.dblDistance == obj.dblDistance) {
        return;  // itself, or an object on the very same spot
    }
    double dblGap = GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
    if (!(dblGap <= dblRadius)) {
        return;
    }
    double dblBearing =
        GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, other.dblDrawnLat, other.dblDrawnLon);
    if (GetHeadingDifference(dblBearing, obj.dblDrawnHeading) > dblAheadAngle) {
        return;
    }
    vctCandidates.push_back(Candidate{ulIndex, other.fltSpeed, dblGap});
}
