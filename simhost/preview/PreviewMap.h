// The map of the preview page: an SVG of the packages' bounds, routes (in their kind's colour, with
// direction arrows and waypoints whose commands show on hover), branches, static objects, a metric scale
// bar, a north arrow and, when the bounds reach beyond the map, an overview of the whole bounds with the
// map's frame in them. North is up; metres east and north of the map's centre are scaled alike (a local
// equirectangular projection, exact enough for the few kilometres of a package).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simhost/preview/PreviewScene.h"

struct PagePoint {
    double dblX = 0.0;  // pixels from the map's left edge
    double dblY = 0.0;  // pixels from the map's top edge
};

class PreviewProjection {
  public:
    // Fits the box (degrees) into width x height pixels with margin pixels on every side, keeping metres
    // square; a box smaller than 200 m is drawn as 200 m.
    PreviewProjection(double dblNorth, double dblSouth, double dblEast, double dblWest, double dblWidth,
                      double dblHeight, double dblMargin);

    PagePoint ToPage(double dblLat, double dblLon) const;
    void ToWorld(const PagePoint& point, double& dblLat, double& dblLon) const;
    double PixelsPerMetre() const { return dblScale; }
    double Width() const { return dblPageWidth; }
    double Height() const { return dblPageHeight; }
    // The page's script places a point given by latitude and longitude (the address's #center) with these:
    // data-centre="LAT,LON" of the map's middle and data-pixels-per-degree="NORTH,EAST".
    std::string ScriptAttributes() const;

  private:
    double dblCentreLat, dblCentreLon;  // degrees
    double dblMetresPerDegreeLat, dblMetresPerDegreeLon;
    double dblScale;  // pixels per metre
    double dblPageWidth, dblPageHeight;
};

// The page's script zooms the map in up to this many times; the airport's curves are drawn for it.
constexpr double kMaxZoom = 20.0;

// Whether a point lies so far beyond its package's bounds (more than their own span, and at least
// kFarDegrees) that framing it would shrink the package to nothing: a comma typed for a decimal point puts
// an object a continent away. The map leaves such points out of its frame and the page lists them.
constexpr double kFarDegrees = 0.02;
bool FarFromBounds(const PreviewPackage& package, double dblLat, double dblLon);

// The colour of a route kind on the map and in the legend, "#rrggbb".
const char* RouteKindColour(PreviewRouteKind kind);

class PreviewMap {
  public:
    // Draws the packages listed in vctDrawn (indices into scene.vctPackages).
    PreviewMap(const PreviewScene& scene, std::vector<std::size_t> vctDrawn,
               const PreviewProjection& projection);

    // The whole <svg> element; the moving objects and the aircraft go into its empty groups "objects" and
    // "aircraft", which the page's script fills. Everything drawn on the ground is inside the group "view",
    // which the script zooms and pans; the scale bar, north arrow and overview stay where they are.
    void Write(std::ostream& out) const;

  private:
    void WriteBounds(std::ostream& out, const PreviewPackage& package) const;
    void WriteRoute(std::ostream& out, const PreviewPackage& package, const PreviewRoute& route) const;
    void WriteStops(std::ostream& out, const std::string& strTitle, const PreviewRoute& route) const;
    void WriteBranches(std::ostream& out, const PreviewPackage& package, const PreviewRoute& route) const;
    void WriteStatics(std::ostream& out, const PreviewPackage& package) const;
    void WriteProblemMark(std::ostream& out, const PreviewPackage& package) const;
    void WriteFindings(std::ostream& out, const PreviewPackage& package) const;
    void WriteScaleBar(std::ostream& out) const;
    std::string FitAttribute() const;
    void WriteNorthArrow(std::ostream& out) const;
    void WriteOverview(std::ostream& out) const;

    const PreviewScene& scene;
    std::vector<std::size_t> vctDrawn;
    const PreviewProjection& projection;
};
