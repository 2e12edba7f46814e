// The airport of a package on the preview map, beneath the routes: the boundary, pavement (filled, with
// its holes), runways with their numbers at each end, water runways, helipads and linear features such as
// taxi lines, in the colours of the page's legend.
//
// Bézier curves are cut into straight pieces that stray from the curve by less than a given number of map
// pixels, and nodes closer together than that are dropped: the page is zoomed at most kMaxZoom times, so a
// tolerance of one screen pixel at that zoom keeps a large airport's page small without a visible corner.
#pragma once

#include <ostream>
#include <vector>

#include "simhost/preview/AptDat.h"
#include "simhost/preview/PreviewMap.h"

// The path's nodes and curves as map points; a closed path does not repeat its first point.
std::vector<PagePoint> FlattenAptPath(const AptPath& path, const PreviewProjection& projection,
                                      double dblTolerancePixels);

class AirportLayer {
  public:
    AirportLayer(const AptLayout& airport, const PreviewProjection& projection, double dblTolerancePixels);

    // One <g class="airport"> with everything of the layout, or nothing for an empty one.
    void Write(std::ostream& out) const;

  private:
    void WriteShapes(std::ostream& out, const std::vector<AptShape>& shapes, const char* strClass,
                     bool bFill) const;
    void WriteRunway(std::ostream& out, const AptRunway& runway, bool bWater) const;
    void WriteHelipad(std::ostream& out, const AptHelipad& pad) const;

    const AptLayout& airport;
    const PreviewProjection& projection;
    double dblTolerance;
};
