#include "simhost/preview/PreviewMap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "simhost/preview/AirportLayer.h"
#include "simhost/preview/HtmlText.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371008.8;  // metres, mean radius
constexpr double kMinimumSpan = 200.0;      // metres
constexpr double kArrowLegPixels = 28.0;    // legs shorter than this on the map get no arrow
constexpr const char* kBranchColour = "#495057";
constexpr const char* kMissingColour = "#e03131";
constexpr const char* kStaticColour = "#343a40";
// The part of the map in view, in the overview: not red, which marks packages with problems.
constexpr const char* kOverviewFrameColour = "#1971c2";
constexpr double kFarMarkInset = 14.0;  // map pixels: a far finding's mark stands this far inside the edge
constexpr double kCurveTolerance = 1.0 / kMaxZoom;  // map pixels: one screen pixel at the deepest zoom

// One decimal keeps the SVG small and is finer than a screen shows.
std::string Px(double dblValue) {
    return PageNumber(dblValue, 1);
}

// The "x,y" form serves point lists, path data and translate alike, and the page's script splits
// data-probe at this comma.
std::string PointText(const PagePoint& point) {
    return Px(point.dblX) + "," + Px(point.dblY);
}

// A point of a drawn path, to a hundredth of a pixel: a corner's curve is drawn for the deepest zoom.
std::string PathPointText(const PagePoint& point) {
    return PageNumber(point.dblX, 2) + "," + PageNumber(point.dblY, 2);
}

// Returns raw text, which the caller must escape. With several cars the object is named as the
// lead; with one or none it stands alone, and an empty object name leaves just the index and kind.
std::string RouteTitle(const PreviewRoute& route) {
    std::string title = "Route " + std::to_string(route.intIndex) + " (" + RouteKindName(route.kind) + ")";
    if (route.vctCars.size() > 1) {
        title += ": " + std::to_string(route.vctCars.size()) + " cars, lead " + route.strObject;
    } else if (!route.strObject.empty()) {
        title += ": " + route.strObject;
    }
    return title;
}

// A filled triangle pointing from a to b on the middle of the leg, as a path of its own placed by
// data-at ("x,y,degrees"): the page's script keeps it the same size on the screen at any zoom.
std::string Arrow(const PagePoint& a, const PagePoint& b) {
    const double dx = b.dblX - a.dblX;
    const double dy = b.dblY - a.dblY;
    if (std::hypot(dx, dy) < kArrowLegPixels) {
        return "";
    }
    const std::string at = Px((a.dblX + b.dblX) / 2.0) + "," + Px((a.dblY + b.dblY) / 2.0) + ") rotate(" +
                           PageNumber(std::atan2(dy, dx) * 180.0 / kPi, 1);
    return "<path transform=\"translate(" + at + ")\" d=\"M6,0L-5,5L-5,-5Z\"/>";
}

// Where a screenshot shows the route's colour for sure: a quarter along its longest leg on the map, clear
// of the arrow in the middle and of the waypoints at the ends.
PagePoint ProbePoint(const std::vector<PagePoint>& vctPoints) {
    // The list must not be empty. With a single point there is no leg, and that point itself is
    // the result.
    PagePoint best = vctPoints.front();
    // Below any real length, so that the first leg is taken even if it has none. Later legs must
    // be strictly longer, which leaves the first of equal legs as the choice.
    double longest = -1.0;
    for (std::size_t i = 0; i + 1 < vctPoints.size(); ++i) {
        const double length =
            std::hypot(vctPoints[i + 1].dblX - vctPoints[i].dblX, vctPoints[i + 1].dblY - vctPoints[i].dblY);
        if (length > longest) {
            longest = length;
            best = PagePoint{vctPoints[i].dblX + (vctPoints[i + 1].dblX - vctPoints[i].dblX) * 0.25,
                             vctPoints[i].dblY + (vctPoints[i + 1].dblY - vctPoints[i].dblY) * 0.25};
        }
    }
    return best;
}

// 500 gives "500 m" and 5000 gives "5 km".
std::string NiceDistance(double dblMetres) {
    return dblMetres >= 1000.0 ? PageNumber(dblMetres / 1000.0, 1) + " km" : PageNumber(dblMetres, 0) + " m";
}

}  // namespace

// Members are initialised in the order the class declares them, so dblCentreLat must stay declared
// before dblMetresPerDegreeLon, which uses it. A degree of longitude shrinks with the cosine of
// the latitude: about 111 km at the equator, half of that at 60 degrees.
PreviewProjection::PreviewProjection(double dblNorth, double dblSouth, double dblEast, double dblWest,
                                     double dblWidth, double dblHeight, double dblMargin)
    : dblCentreLat((dblNorth + dblSouth) / 2.0),
      dblCentreLon((dblEast + dblWest) / 2.0),
      dblMetresPerDegreeLat(kPi / 180.0 * kEarthRadius),
      dblMetresPerDegreeLon(kPi / 180.0 * kEarthRadius * std::cos(dblCentreLat * kPi / 180.0)),
      dblScale(1.0),
      dblPageWidth(dblWidth),
      dblPageHeight(dblHeight) {
    const double spanX = std::max(kMinimumSpan, std::fabs(dblEast - dblWest) * dblMetresPerDegreeLon);
    const double spanY = std::max(kMinimumSpan, std::fabs(dblNorth - dblSouth) * dblMetresPerDegreeLat);
    // The tighter direction decides, so the whole box fits. A box of 1000 m by 1000 m on 800 by
    // 600 pixels with a margin of 20 gets min(0.76, 0.56) = 0.56 pixels per metre. The margin must
    // be less than half of either side, or the scale is no longer positive.
    dblScale = std::min((dblWidth - 2.0 * dblMargin) / spanX, (dblHeight - 2.0 * dblMargin) / spanY);
}

// The box's centre lands on the page's centre. North is subtracted because page y grows downwards.
// Nothing is clipped: a place outside the box may get coordinates beyond the page.
PagePoint PreviewProjection::ToPage(double dblLat, double dblLon) const {
    const double east = (dblLon - dblCentreLon) * dblMetresPerDegreeLon;
    const double north = (dblLat - dblCentreLat) * dblMetresPerDegreeLat;
    return PagePoint{dblPageWidth / 2.0 + east * dblScale, dblPageHeight / 2.0 - north * dblScale};
}

std::string PreviewProjection::ScriptAttributes() const {
    return " data-centre=\"" + PageNumber(dblCentreLat, 8) + "," + PageNumber(dblCentreLon, 8) +
           "\" data-pixels-per-degree=\"" + PageNumber(dblMetresPerDegreeLat * dblScale, 3) + "," +
           PageNumber(dblMetresPerDegreeLon * dblScale, 3) + "\"";
}

// The exact inverse of ToPage, with the same signs turned round; WriteOverview uses it to learn
// which degrees the page's corners show.
void PreviewProjection::ToWorld(const PagePoint& point, double& dblLat, double& dblLon) const {
    dblLon = dblCentreLon + (point.dblX - dblPageWidth / 2.0) / dblScale / dblMetresPerDegreeLon;
    dblLat = dblCentreLat - (point.dblY - dblPageHeight / 2.0) / dblScale / dblMetresPerDegreeLat;
}

bool FarFromBounds(const PreviewPackage& package, double dblLat, double dblLon) {
    if (!package.bHaveBounds) {
        return false;
    }
    const double north = std::max(package.dblNorth, package.dblSouth);
    const double south = std::min(package.dblNorth, package.dblSouth);
    const double east = std::max(package.dblEast, package.dblWest);
    const double west = std::min(package.dblEast, package.dblWest);
    const double reachLat = std::max(north - south, kFarDegrees);
    const double reachLon = std::max(east - west, kFarDegrees);
    return !(dblLat <= north + reachLat && dblLat >= south - reachLat && dblLon <= east + reachLon &&
             dblLon >= west - reachLon);
}

const char* RouteKindColour(PreviewRouteKind kind) {
    switch (kind) {
        case PreviewRouteKind::Highway:
            return "#e8590c";
        case PreviewRouteKind::Loop:
            return "#1c7ed6";
        case PreviewRouteKind::Train:
            return "#9c36b5";
        case PreviewRouteKind::Gondola:
            return "#2f9e44";
    }
    // Reached only by a value that is none of the kinds above. With no default in the switch, a
    // compiler can warn when a new kind lacks a colour.
    return "#e8590c";
}

// The scene and the projection are kept by reference and must outlive this object; only the index
// list is owned. The indices are used unchecked, so each must be below the number of packages.
PreviewMap::PreviewMap(const PreviewScene& sceneIn, std::vector<std::size_t> vctDrawnIn,
                       const PreviewProjection& projectionIn)
    : scene(sceneIn), vctDrawn(std::move(vctDrawnIn)), projection(projectionIn) {}

void PreviewMap::WriteBounds(std::ostream& out, const PreviewPackage& package) const {
    if (!package.bHaveBounds) {
        return;
    }
    // The corners are sorted first, because bounds given with north and south or east and west
    // swapped would make a negative width or height, which SVG does not draw. The title below
    // still shows the values as given.
    const PagePoint nw = projection.ToPage(std::max(package.dblNorth, package.dblSouth),
                                           std::min(package.dblEast, package.dblWest));
    const PagePoint se = projection.ToPage(std::min(package.dblNorth, package.dblSouth),
                                           std::max(package.dblEast, package.dblWest));
    out << "<g class=\"bounds\"><title>" << HtmlEscape(package.strName) << ": bounds N "
        << PageNumber(package.dblNorth, 6) << " S " << PageNumber(package.dblSouth, 6) << " E "
        << PageNumber(package.dblEast, 6) << " W " << PageNumber(package.dblWest, 6) << "</title><rect x=\""
        << Px(nw.dblX) << "\" y=\"" << Px(nw.dblY) << "\" width=\"" << Px(se.dblX - nw.dblX) << "\" height=\""
        << Px(se.dblY - nw.dblY)
        << "\" fill=\"none\" stroke=\"#868e96\" stroke-width=\"1.5\" stroke-dasharray=\"8 5\"/><text x=\""
        << Px(nw.dblX + 4) << "\" y=\"" << Px(nw.dblY + 14) << "\">" << HtmlEscape(package.strName)
        << "</text></g>\n";
}

void PreviewMap::WriteRoute(std::ostream& out, const PreviewPackage& package,
                            const PreviewRoute& route) const {
    if (route.vctWaypoints.empty()) {
        return;
    }
    std::vector<PagePoint> points;
    for (const PreviewWaypoint& waypoint : route.vctWaypoints) {
        points.push_back(projection.ToPage(waypoint.dblLat, waypoint.dblLon));
    }
    std::vector<PagePoint> line = points;
    if (route.bClosed) {
        line.push_back(points.front());
    }
    // Drawn as objects travel it, round the corners; the arrows stay on the legs between the waypoints.
    std::vector<PagePoint> path;
    for (const PreviewPoint& point : route.vctPath) {
        path.push_back(projection.ToPage(point.dblLat, point.dblLon));
    }
    if (path.empty()) {
        path = line;
    }
    const char* colour = RouteKindColour(route.kind);
    const std::string title = HtmlEscape(package.strName) + ": " + HtmlEscape(RouteTitle(route));
    out << "<g class=\"route " << RouteKindName(route.kind) << "\" data-route=\"" << route.intIndex
        << "\" data-probe=\"" << PointText(ProbePoint(path)) << "\"><title>" << title
        << "</title>\n<polyline fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"4\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
    for (std::size_t i = 0; i < path.size(); ++i) {
        out << (i == 0 ? "" : " ") << PathPointText(path[i]);
    }
    out << "\"/>\n<g class=\"arrows\" fill=\"" << colour << "\">";
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        out << Arrow(line[i], line[i + 1]);
    }
    out << "</g>\n";
    for (std::size_t i = 0; i < route.vctWaypoints.size(); ++i) {
        out << "<circle class=\"wp\" cx=\"" << Px(points[i].dblX) << "\" cy=\"" << Px(points[i].dblY)
            << "\" r=\"4\" fill=\"#ffffff\" stroke=\"" << colour << "\" stroke-width=\"2\"><title>" << title
            << ", waypoint " << i;
        for (const std::string& command : route.vctWaypoints[i].vctCommands) {
            out << "\n" << HtmlEscape(command);
        }
        out << "</title></circle>\n";
    }
    WriteStops(out, title, route);
    out << "<text class=\"label\" x=\"" << Px(points[0].dblX + 7) << "\" y=\"" << Px(points[0].dblY - 7)
        << "\" fill=\"" << colour << "\">" << route.intIndex << "</text></g>\n";
}

// Where objects hold (a filled mark with the seconds beside it) and where they turn about (an open one).
void PreviewMap::WriteStops(std::ostream& out, const std::string& strTitle, const PreviewRoute& route) const {
    for (const PreviewHold& hold : route.vctHolds) {
        const PagePoint at = projection.ToPage(hold.at.dblLat, hold.at.dblLon);
        const std::string seconds = hold.fltSeconds > 0.0f ? PageNumber(hold.fltSeconds, 2) + " s" : "";
        std::string how = seconds.empty() ? "" : "for " + seconds;
        if (hold.bCondition) {
            how += (how.empty() ? "" : " and ") + std::string("until a dataref condition is met");
        }
        // The label above and to the right, off a level leg under the mark.
        out << "<g class=\"hold\" data-waypoint=\"" << hold.ulWaypoint << "\"><title>" << strTitle
            << ", waypoint " << hold.ulWaypoint << ": objects hold here, where the curve into it begins, "
            << how << "</title><circle cx=\"" << Px(at.dblX) << "\" cy=\"" << Px(at.dblY)
            << "\" r=\"5\"/><text x=\"" << Px(at.dblX + 6) << "\" y=\"" << Px(at.dblY - 8) << "\">"
            << (seconds.empty() ? "until" : seconds) << "</text></g>\n";
    }
    for (std::size_t ulWaypoint : route.vctReversals) {
        const PreviewWaypoint& waypoint = route.vctWaypoints.at(ulWaypoint);
        const PagePoint at = projection.ToPage(waypoint.dblLat, waypoint.dblLon);
        out << "<g class=\"reversal\" data-waypoint=\"" << ulWaypoint << "\"><title>" << strTitle
            << ", waypoint " << ulWaypoint
            << ": objects run to the waypoint and turn about (REVERSE)</title><circle cx=\"" << Px(at.dblX)
            << "\" cy=\"" << Px(at.dblY) << "\" r=\"7\"/></g>\n";
    }
}

void PreviewMap::WriteBranches(std::ostream& out, const PreviewPackage& package,
                               const PreviewRoute& route) const {
    for (const PreviewBranch& branch : route.vctBranches) {
        // A waypoint index outside the route throws std::out_of_range rather than reading past the
        // end.
        const PreviewWaypoint& from = route.vctWaypoints.at(branch.ulWaypoint);
        const PagePoint a = projection.ToPage(from.dblLat, from.dblLon);
        const std::string title = HtmlEscape(package.strName) + ": route " + std::to_string(route.intIndex) +
                                  ", waypoint " + std::to_string(branch.ulWaypoint) + ": " +
                                  HtmlEscape(branch.strText);
        // A route without waypoints cannot be a target, since there is no point to draw to. If
        // several routes share the index, the last one wins.
        const PreviewRoute* target = nullptr;
        for (const PreviewRoute& candidate : package.vctRoutes) {
            target = candidate.intIndex == branch.intTarget && !candidate.vctWaypoints.empty() ? &candidate
                                                                                               : target;
        }
        if (!branch.bTargetExists || target == nullptr) {
            // A cross of 12 by 12 pixels centred on the waypoint marks a branch that cannot be
            // drawn as an arrow.
            out << "<g class=\"branch missing\"><title>" << title << " (the package has no route "
                << branch.intTarget << ")</title><path d=\"M" << Px(a.dblX - 6) << "," << Px(a.dblY - 6)
                << "l12,12m0,-12l-12,12\" stroke=\"" << kMissingColour << "\" stroke-width=\"3\"/></g>\n";
            continue;
        }
        const PreviewWaypoint& to = target->vctWaypoints.front();
        const PagePoint b = projection.ToPage(to.dblLat, to.dblLon);
        // The control point lies a quarter of the distance to the side of the middle: from (0,0)
        // to (100,0) it is (50,25), and the curve passes through (50,12.5). A branch the other way
        // bends to the opposite side, so the two stay apart.
        const double dx = b.dblX - a.dblX, dy = b.dblY - a.dblY;
        // Bent to one side, so that the arrow does not hide a route that runs straight between the two.
        const PagePoint control{(a.dblX + b.dblX) / 2.0 - dy * 0.25, (a.dblY + b.dblY) / 2.0 + dx * 0.25};
        out << "<g class=\"branch\"><title>" << title << "</title><path d=\"M" << PointText(a) << "Q"
            << PointText(control) << " " << PointText(b) << "\" fill=\"none\" stroke=\"" << kBranchColour
            << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\" marker-end=\"url(#branch-head)\"/></g>\n";
    }
}

void PreviewMap::WriteStatics(std::ostream& out, const PreviewPackage& package) const {
    const double ppm = projection.PixelsPerMetre();
    for (const PreviewStatic& object : package.vctStatics) {
        const PagePoint at = projection.ToPage(object.dblLat, object.dblLon);
        const ObjFootprint& fp = object.footprint;
        out << "<g class=\"static" << (fp.bOk ? "" : " mark") << "\" transform=\"translate(" << PointText(at)
            << ") rotate(" << PageNumber(object.dblHeading, 1) << ")\"><title>" << HtmlEscape(package.strName)
            << ": " << HtmlEscape(object.strObject) << "\n"
            << PageNumber(object.dblLat, 7) << ", " << PageNumber(object.dblLon, 7) << ", heading "
            << PageNumber(object.dblHeading, 1);
        if (fp.bOk) {
            // The object's front is its -z side, which points north at heading 0: up on the map.
            out << "\n"
                << PageNumber(fp.Across(), 1) << " m across, " << PageNumber(fp.Along(), 1)
                << " m along</title><rect class=\"footprint\" x=\"" << PageNumber(fp.dblMinX * ppm, 2)
                << "\" y=\"" << PageNumber(fp.dblMinZ * ppm, 2) << "\" width=\""
                << PageNumber(fp.Across() * ppm, 2) << "\" height=\"" << PageNumber(fp.Along() * ppm, 2)
                << "\"/><path class=\"front\" d=\"M0," << PageNumber(fp.dblMinZ * ppm, 2) << "v-4\"/></g>\n";
            continue;
        }
        out << "\n(drawn as a mark: " << HtmlEscape(fp.strReason)
            << ")</title><rect x=\"-5\" y=\"-5\" width=\"10\" height=\"10\" fill=\"" << kStaticColour
            << "\"/><path d=\"M0,-5V-11\" stroke=\"" << kStaticColour << "\" stroke-width=\"2\"/></g>\n";
    }
}

// A package the plugin skips, or whose files hold errors, gets a red frame and a badge that lists them.
void PreviewMap::WriteProblemMark(std::ostream& out, const PreviewPackage& package) const {
    if (!package.Failed() && package.vctFindings.empty()) {
        return;
    }
    // At the bounds' north-west corner, else where the first route starts, else amid the map.
    PagePoint corner{projection.Width() / 2.0, projection.Height() / 2.0};
    bool bPlaced = false;
    out << "<g class=\"problem\"><title>" << HtmlEscape(package.strName)
        << (package.Failed() ? ": the plugin does not load this package" : ": loaded with problems");
    if (!package.strError.empty()) {
        out << "\n" << HtmlEscape(package.strError);
    }
    for (const PreviewFinding& finding : package.vctFindings) {
        out << "\n" << HtmlEscape(finding.strText);
    }
    out << "</title>";
    if (package.bHaveBounds) {
        const PagePoint nw = projection.ToPage(std::max(package.dblNorth, package.dblSouth),
                                               std::min(package.dblEast, package.dblWest));
        const PagePoint se = projection.ToPage(std::min(package.dblNorth, package.dblSouth),
                                               std::max(package.dblEast, package.dblWest));
        out << "<rect x=\"" << Px(nw.dblX) << "\" y=\"" << Px(nw.dblY) << "\" width=\""
            << Px(se.dblX - nw.dblX) << "\" height=\"" << Px(se.dblY - nw.dblY) << "\"/>";
        corner = nw;
        bPlaced = true;
    }
    for (const PreviewRoute& route : package.vctRoutes) {
        if (!bPlaced && !route.vctWaypoints.empty()) {
            corner = projection.ToPage(route.vctWaypoints[0].dblLat, route.vctWaypoints[0].dblLon);
            bPlaced = true;
        }
    }
    out << "<circle class=\"badge\" cx=\"" << Px(corner.dblX) << "\" cy=\"" << Px(corner.dblY)
        << "\" r=\"9\"/><text class=\"badge\" x=\"" << Px(corner.dblX) << "\" y=\"" << Px(corner.dblY + 4)
        << "\">!</text></g>\n";
}

// One mark per place that findings name, red for an error, orange for warnings only; the messages on hover.
// A place far off the map (FarFromBounds) is marked at the map's edge, towards it, and says where it is.
void PreviewMap::WriteFindings(std::ostream& out, const PreviewPackage& package) const {
    struct Mark {
        const PreviewFinding* ptrFirst;
        std::string strTitle;
        bool bError;
    };
    std::vector<Mark> marks;
    std::map<std::pair<double, double>, std::size_t> mapMarks;  // a place -> its mark
    for (const PreviewFinding& finding : package.vctFindings) {
        if (finding.place == PreviewPlace::None) {
            continue;
        }
        auto [at, bNew] = mapMarks.emplace(std::make_pair(finding.dblLat, finding.dblLon), marks.size());
        if (bNew) {
            marks.push_back({&finding, HtmlEscape(package.strName), false});
        }
        Mark* same = &marks[at->second];
        same->strTitle +=
            "\n" + HtmlEscape(finding.strText) + (finding.bFromLog ? " (logged in the run)" : "");
        same->bError = same->bError || !finding.bWarning;
    }
    static const char* const kPlaceNames[] = {"none", "waypoint", "object", "route", "bounds"};
    for (const Mark& mark : marks) {
        const PreviewFinding& first = *mark.ptrFirst;
        PagePoint at = projection.ToPage(first.dblLat, first.dblLon);
        const bool bFar = FarFromBounds(package, first.dblLat, first.dblLon);
        std::string title = mark.strTitle;
        if (bFar) {
            at.dblX = std::clamp(at.dblX, kFarMarkInset, projection.Width() - kFarMarkInset);
            at.dblY = std::clamp(at.dblY, kFarMarkInset, projection.Height() - kFarMarkInset);
            title += "\n(at " + PageNumber(first.dblLat, 6) + ", " + PageNumber(first.dblLon, 6) +
                     ", far off the map in this direction)";
        }
        out << "<g class=\"finding " << (mark.bError ? "error" : "warning") << (bFar ? " far" : "")
            << "\" data-place=\"" << kPlaceNames[static_cast<int>(first.place)] << "\" data-probe=\""
            << PointText(at) << "\"><title>" << title << "</title><circle cx=\"" << Px(at.dblX) << "\" cy=\""
            << Px(at.dblY) << "\" r=\"7\"/></g>\n";
    }
}

// data-fit="LEFT,TOP,RIGHT,BOTTOM": the map's pixels that Fit shows, the whole map and every drawn
// package's bounds.
std::string PreviewMap::FitAttribute() const {
    double left = 0.0, top = 0.0, right = projection.Width(), bottom = projection.Height();
    for (std::size_t index : vctDrawn) {
        const PreviewPackage& package = scene.vctPackages[index];
        if (!package.bHaveBounds) {
            continue;
        }
        const PagePoint nw = projection.ToPage(std::max(package.dblNorth, package.dblSouth),
                                               std::min(package.dblEast, package.dblWest));
        const PagePoint se = projection.ToPage(std::min(package.dblNorth, package.dblSouth),
                                               std::max(package.dblEast, package.dblWest));
        left = std::min(left, nw.dblX);
        top = std::min(top, nw.dblY);
        right = std::max(right, se.dblX);
        bottom = std::max(bottom, se.dblY);
    }
    return " data-fit=\"" + Px(left) + "," + Px(top) + "," + Px(right) + "," + Px(bottom) + "\"";
}

void PreviewMap::WriteScaleBar(std::ostream& out) const {
    // The longest 1, 2 or 5 times a power of ten that fits in about a sixth of the map.
    const double wanted = projection.Width() / 6.0 / projection.PixelsPerMetre();
    double metres = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double step : {5.0, 2.0}) {
        if (metres * step <= wanted) {
            metres *= step;
            break;
        }
    }
    const double width = metres * projection.PixelsPerMetre();
    const double x = 16.0, y = projection.Height() - 18.0;
    out << "<g id=\"scale\" data-metres=\"" << PageNumber(metres, 3) << "\" data-ppm=\""
        << PageNumber(projection.PixelsPerMetre(), 6) << "\"><rect x=\"" << Px(x) << "\" y=\"" << Px(y)
        << "\" width=\"" << Px(width / 2.0) << "\" height=\"6\" fill=\"#212529\"/><rect x=\""
        << Px(x + width / 2.0) << "\" y=\"" << Px(y) << "\" width=\"" << Px(width / 2.0)
        << "\" height=\"6\" fill=\"#ffffff\" stroke=\"#212529\"/><text x=\"" << Px(x) << "\" y=\""
        << Px(y - 5) << "\">0</text><text x=\"" << Px(x + width) << "\" y=\"" << Px(y - 5)
        << "\" text-anchor=\"middle\">" << NiceDistance(metres) << "</text></g>\n";
}

void PreviewMap::WriteNorthArrow(std::ostream& out) const {
    // Fixed to the top right corner and never turned, because the projection always puts north up.
    const double x = projection.Width() - 28.0;
    out << "<g id=\"north\"><title>North</title><path d=\"M" << Px(x) << ",14L" << Px(x + 9) << ",42L"
        << Px(x) << ",35L" << Px(x - 9) << ",42Z\" fill=\"#212529\"/><text x=\"" << Px(x)
        << "\" y=\"58\" text-anchor=\"middle\" font-weight=\"bold\">N</text></g>\n";
}

void PreviewMap::WriteOverview(std::ostream& out) const {
    double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
    projection.ToWorld(PagePoint{0.0, 0.0}, north, west);
    projection.ToWorld(PagePoint{projection.Width(), projection.Height()}, south, east);
    const double mapNorth = north, mapSouth = south, mapEast = east, mapWest = west;
    bool bBeyond = false;
    for (std::size_t index : vctDrawn) {
        const PreviewPackage& package = scene.vctPackages[index];
        if (!package.bHaveBounds) {
            continue;
        }
        const double n = std::max(package.dblNorth, package.dblSouth),
                     s = std::min(package.dblNorth, package.dblSouth);
        const double e = std::max(package.dblEast, package.dblWest),
                     w = std::min(package.dblEast, package.dblWest);
        bBeyond = bBeyond || n > mapNorth || s < mapSouth || e > mapEast || w < mapWest;
        north = std::max(north, n);
        south = std::min(south, s);
        east = std::max(east, e);
        west = std::min(west, w);
    }
    if (!bBeyond) {
        return;
    }
    constexpr double kWidth = 200.0, kHeight = 150.0;
    const PreviewProjection overview(north, south, east, west, kWidth, kHeight, 8.0);
    auto rect = [&overview](double dblN, double dblS, double dblE, double dblW) {
        const PagePoint nw = overview.ToPage(std::max(dblN, dblS), std::min(dblE, dblW));
        const PagePoint se = overview.ToPage(std::min(dblN, dblS), std::max(dblE, dblW));
        return "x=\"" + Px(nw.dblX) + "\" y=\"" + Px(nw.dblY) + "\" width=\"" + Px(se.dblX - nw.dblX) +
               "\" height=\"" + Px(se.dblY - nw.dblY) + "\"";
    };
    out << "<g id=\"overview\" transform=\"translate(" << Px(projection.Width() - kWidth - 10.0) << ","
        << Px(projection.Height() - kHeight - 10.0)
        << ")\"><title>Overview: the packages' bounds, and the part "
        << "the map shows</title><rect width=\"" << Px(kWidth) << "\" height=\"" << Px(kHeight)
        << "\" fill=\"#ffffff\" stroke=\"#adb5bd\"/>\n";
    for (std::size_t index : vctDrawn) {
        const PreviewPackage& package = scene.vctPackages[index];
        if (package.bHaveBounds) {
            out << "<rect " << rect(package.dblNorth, package.dblSouth, package.dblEast, package.dblWest)
                << " fill=\"none\" stroke=\"#868e96\" stroke-dasharray=\"4 3\"><title>"
                << HtmlEscape(package.strName) << "</title></rect>\n";
        }
    }
    out << "<rect class=\"frame\" " << rect(mapNorth, mapSouth, mapEast, mapWest)
        << " fill=\"none\" stroke=\"" << kOverviewFrameColour << "\" stroke-width=\"1.5\"/></g>\n";
}

void PreviewMap::Write(std::ostream& out) const {
    out << "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Px(projection.Width())
        << "\" height=\"" << Px(projection.Height()) << "\" viewBox=\"0 0 " << Px(projection.Width()) << " "
        << Px(projection.Height()) << "\"" << projection.ScriptAttributes() << FitAttribute() << ">\n"
        << "<defs><marker id=\"branch-head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"7\" "
           "markerHeight=\"7\" orient=\"auto-start-reverse\"><path d=\"M0,0L10,5L0,10Z\" fill=\""
        << kBranchColour << "\"/></marker></defs>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#f8f9fa\"/>\n<g id=\"view\" data-max-zoom=\""
        << PageNumber(kMaxZoom, 0) << "\">\n<g id=\"airports\">\n";
    for (std::size_t index : vctDrawn) {
        AirportLayer(scene.vctPackages[index].airport, projection, kCurveTolerance).Write(out);
    }
    out << "</g>\n<g id=\"bounds\">\n";
    for (std::size_t index : vctDrawn) {
        WriteBounds(out, scene.vctPackages[index]);
    }
    out << "</g>\n<g id=\"routes\">\n";
    for (std::size_t index : vctDrawn) {
        for (const PreviewRoute& route : scene.vctPackages[index].vctRoutes) {
            WriteRoute(out, scene.vctPackages[index], route);
        }
    }
    out << "</g>\n<g id=\"branches\">\n";
    for (std::size_t index : vctDrawn) {
        for (const PreviewRoute& route : scene.vctPackages[index].vctRoutes) {
            WriteBranches(out, scene.vctPackages[index], route);
        }
    }
    out << "</g>\n<g id=\"statics\">\n";
    for (std::size_t index : vctDrawn) {
        WriteStatics(out, scene.vctPackages[index]);
    }
    out << "</g>\n<g id=\"problems\">\n";
    for (std::size_t index : vctDrawn) {
        WriteProblemMark(out, scene.vctPackages[index]);
    }
    out << "</g>\n<g id=\"findings\">\n";
    for (std::size_t index : vctDrawn) {
        WriteFindings(out, scene.vctPackages[index]);
    }
    out << "</g>\n<g id=\"objects\"></g>\n<g id=\"aircraft\"></g>\n</g>\n";
    WriteScaleBar(out);
    WriteNorthArrow(out);
    WriteOverview(out);
    out << "</svg>\n";
}
