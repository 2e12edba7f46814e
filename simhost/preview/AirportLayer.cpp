#include "simhost/preview/AirportLayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "simhost/preview/HtmlText.h"

namespace {

constexpr int kMostPieces = 256;          // per curve, whatever its control points say
constexpr double kRunwayNumberGap = 9.0;  // map pixels beyond the runway's end

std::string Coord(double dblValue) {
    return PageNumber(dblValue, 2);
}

std::string PointText(const PagePoint& point) {
    return Coord(point.dblX) + "," + Coord(point.dblY);
}

PagePoint Mirror(const PagePoint& control, const PagePoint& about) {
    return PagePoint{2.0 * about.dblX - control.dblX, 2.0 * about.dblY - control.dblY};
}

// Adds the curve from a to b (a itself is already in points) with the control points c1, c2.
void AddCubic(const PagePoint& a, const PagePoint& c1, const PagePoint& c2, const PagePoint& b,
              double dblTolerance, std::vector<PagePoint>& points) {
    // The bound on a cubic's distance from its chords when cut into n equal steps of its parameter: n
    // pieces stray at most 3/4 * M / n^2, M the larger second difference of the control points.
    const double m = std::max(std::hypot(a.dblX - 2 * c1.dblX + c2.dblX, a.dblY - 2 * c1.dblY + c2.dblY),
                              std::hypot(c1.dblX - 2 * c2.dblX + b.dblX, c1.dblY - 2 * c2.dblY + b.dblY));
    const int pieces =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * m / dblTolerance))), 1, kMostPieces);
    for (int i = 1; i <= pieces; ++i) {
        const double t = static_cast<double>(i) / pieces, u = 1.0 - t;
        const double wa = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, wb = t * t * t;
        points.push_back(PagePoint{wa * a.dblX + w1 * c1.dblX + w2 * c2.dblX + wb * b.dblX,
                                   wa * a.dblY + w1 * c1.dblY + w2 * c2.dblY + wb * b.dblY});
    }
}

// Drops points closer than the tolerance to the one kept before them; an open path keeps its end.
std::vector<PagePoint> Thin(const std::vector<PagePoint>& points, double dblTolerance, bool bClosed) {
    auto near = [dblTolerance](const PagePoint& a, const PagePoint& b) {
        return std::hypot(a.dblX - b.dblX, a.dblY - b.dblY) < dblTolerance;
    };
    std::vector<PagePoint> kept;
    for (const PagePoint& point : points) {
        if (kept.empty() || !near(point, kept.back())) {
            kept.push_back(point);
        }
    }
    if (!bClosed && points.size() > 1 && near(points.back(), kept.back())) {
        if (kept.size() > 1) {
            kept.back() = points.back();
        } else {
            kept.push_back(points.back());
        }
    }
    return kept;
}

std::string PathData(const std::vector<PagePoint>& points, bool bClosed) {
    std::string data;
    for (std::size_t i = 0; i < points.size(); ++i) {
        data += (i == 0 ? "M" : "L") + PointText(points[i]);
    }
    return bClosed && !points.empty() ? data + "Z" : data;
}

}  // namespace

std::vector<PagePoint> FlattenAptPath(const AptPath& path, const PreviewProjection& projection,
                                      double dblTolerancePixels) {
    const std::vector<AptNode>& nodes = path.vctNodes;
    std::vector<PagePoint> points;
    if (nodes.empty()) {
        return points;
    }
    auto page = [&projection](const AptPoint& point) {
        return projection.ToPage(point.dblLat, point.dblLon);
    };
    points.push_back(page(nodes[0].at));
    const std::size_t segments = path.bClosed ? nodes.size() : nodes.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const AptNode& from = nodes[i];
        const AptNode& to = nodes[(i + 1) % nodes.size()];
        const PagePoint a = page(from.at), b = page(to.at);
        if (!from.bCurve && !to.bCurve) {
            points.push_back(b);
            continue;
        }
        // A node's control point steers the curve leaving it; the curve arriving uses its mirror image.
        const PagePoint c1 = from.bCurve ? page(from.control) : a;
        const PagePoint c2 = to.bCurve ? Mirror(page(to.control), b) : b;
        AddCubic(a, c1, c2, b, dblTolerancePixels, points);
    }
    if (path.bClosed) {
        points.pop_back();  // the first point again
    }
    return Thin(points, dblTolerancePixels, path.bClosed);
}

AirportLayer::AirportLayer(const AptLayout& airportIn, const PreviewProjection& projectionIn,
                           double dblTolerancePixels)
    : airport(airportIn), projection(projectionIn), dblTolerance(dblTolerancePixels) {}

void AirportLayer::WriteShapes(std::ostream& out, const std::vector<AptShape>& shapes, const char* strClass,
                               bool bFill) const {
    for (const AptShape& shape : shapes) {
        std::string data;
        for (const AptPath& path : shape.vctPaths) {
            data += PathData(FlattenAptPath(path, projection, dblTolerance), path.bClosed);
        }
        out << "<path class=\"" << strClass << "\"" << (bFill ? " fill-rule=\"evenodd\"" : "") << " d=\""
            << data << "\"><title>" << HtmlEscape(shape.strName.empty() ? strClass : shape.strName)
            << "</title></path>\n";
    }
}

void AirportLayer::WriteRunway(std::ostream& out, const AptRunway& runway, bool bWater) const {
    const PagePoint a = projection.ToPage(runway.end1.dblLat, runway.end1.dblLon);
    const PagePoint b = projection.ToPage(runway.end2.dblLat, runway.end2.dblLon);
    const double length = std::hypot(b.dblX - a.dblX, b.dblY - a.dblY);
    if (!(length > 0.0)) {
        return;
    }
    const double ux = (b.dblX - a.dblX) / length, uy = (b.dblY - a.dblY) / length;
    const double half = runway.dblWidth * projection.PixelsPerMetre() / 2.0;
    const double nx = -uy * half, ny = ux * half;
    const std::string outline =
        "M" + PointText({a.dblX + nx, a.dblY + ny}) + "L" + PointText({b.dblX + nx, b.dblY + ny}) + "L" +
        PointText({b.dblX - nx, b.dblY - ny}) + "L" + PointText({a.dblX - nx, a.dblY - ny}) + "Z";
    // The probe lies halfway along, between the centre line and an edge, where only the runway's colour is.
    const PagePoint probe{(a.dblX + b.dblX) / 2.0 + nx / 2.0, (a.dblY + b.dblY) / 2.0 + ny / 2.0};
    out << "<g class=\"" << (bWater ? "water-runway" : "runway") << "\" data-probe=\"" << PointText(probe)
        << "\"><title>" << HtmlEscape(runway.strEnd1 + "/" + runway.strEnd2) << "</title><path d=\""
        << outline << "\"/>";
    if (!bWater) {
        out << "<path class=\"centre\" d=\"M" << PointText(a) << "L" << PointText(b) << "\"/>";
    }
    const PagePoint label1{a.dblX - ux * kRunwayNumberGap, a.dblY - uy * kRunwayNumberGap};
    const PagePoint label2{b.dblX + ux * kRunwayNumberGap, b.dblY + uy * kRunwayNumberGap};
    out << "<text class=\"runway-end\" x=\"" << Coord(label1.dblX) << "\" y=\"" << Coord(label1.dblY) << "\">"
        << HtmlEscape(runway.strEnd1) << "</text><text class=\"runway-end\" x=\"" << Coord(label2.dblX)
        << "\" y=\"" << Coord(label2.dblY) << "\">" << HtmlEscape(runway.strEnd2) << "</text></g>\n";
}

void AirportLayer::WriteHelipad(std::ostream& out, const AptHelipad& pad) const {
    const PagePoint at = projection.ToPage(pad.at.dblLat, pad.at.dblLon);
    const double ppm = projection.PixelsPerMetre();
    out << "<g class=\"helipad\" transform=\"translate(" << PointText(at) << ") rotate("
        << PageNumber(pad.dblHeading, 1) << ")\"><title>" << HtmlEscape(pad.strName) << "</title><rect x=\""
        << Coord(-pad.dblWidth * ppm / 2) << "\" y=\"" << Coord(-pad.dblLength * ppm / 2) << "\" width=\""
        << Coord(pad.dblWidth * ppm) << "\" height=\"" << Coord(pad.dblLength * ppm) << "\"/></g>\n";
}

void AirportLayer::Write(std::ostream& out) const {
    if (airport.Empty()) {
        return;
    }
    std::string names;
    for (const std::string& name : airport.vctAirports) {
        names += (names.empty() ? "" : ", ") + name;
    }
    out << "<g class=\"airport\"><title>" << HtmlEscape(names) << "</title>\n";
    WriteShapes(out, airport.vctBoundaries, "boundary", false);
    WriteShapes(out, airport.vctPavements, "pavement", true);
    for (const AptRunway& runway : airport.vctWaterRunways) {
        WriteRunway(out, runway, true);
    }
    for (const AptRunway& runway : airport.vctRunways) {
        WriteRunway(out, runway, false);
    }
    for (const AptHelipad& pad : airport.vctHelipads) {
        WriteHelipad(out, pad);
    }
    WriteShapes(out, airport.vctLines, "taxiline", false);
    out << "</g>\n";
}
