#include "simhost/preview/PreviewPage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "simhost/preview/HtmlText.h"
#include "simhost/preview/ObjFootprint.h"
#include "simhost/preview/PreviewAssets.h"

namespace {

constexpr double kMapWidth = 960.0;  // pixels
constexpr double kMapHeight = 640.0;
constexpr double kMapMargin = 40.0;
constexpr double kNearDegrees = 0.5;  // packages this close to the aircraft at the start are drawn
constexpr double kPlotWidth = 300.0;
constexpr double kPlotHeight = 90.0;
constexpr double kPlotPad = 8.0;
constexpr double kSameMetres = 1.0;  // an instance this close to a static object's place is that object

// Degrees north, south, east, west of everything in a box; starts empty.
struct Box {
    // The limits start the wrong way round, north at minus infinity and south at plus infinity, so
    // the first point added replaces all four.
    double dblNorth = -std::numeric_limits<double>::infinity();
    double dblSouth = std::numeric_limits<double>::infinity();
    double dblEast = -std::numeric_limits<double>::infinity();
    double dblWest = std::numeric_limits<double>::infinity();

    void Add(double dblLat, double dblLon) {
        // One bad coordinate drops the whole point. An infinity let in here would stretch the box
        // without end and leave the projection no usable scale.
        if (!std::isfinite(dblLat) || !std::isfinite(dblLon)) {
            return;
        }
        dblNorth = std::max(dblNorth, dblLat);
        dblSouth = std::min(dblSouth, dblLat);
        dblEast = std::max(dblEast, dblLon);
        dblWest = std::min(dblWest, dblLon);
    }
    // A single point makes north equal to south and counts as filled; only a box that took no
    // point still has north below south.
    bool Empty() const { return !(dblNorth >= dblSouth); }
};

// Two opposite corners are enough, because Add widens each side on its own. Without bounds the
// package's zeros must stay out, or the box would reach to latitude 0, longitude 0.
void AddBounds(const PreviewPackage& package, Box& box) {
    if (package.bHaveBounds) {
        box.Add(package.dblNorth, package.dblEast);
        box.Add(package.dblSouth, package.dblWest);
    }
}

void AddAirport(const AptLayout& airport, Box& box) {
    for (const AptRunway& runway : airport.vctRunways) {
        box.Add(runway.end1.dblLat, runway.end1.dblLon);
        box.Add(runway.end2.dblLat, runway.end2.dblLon);
    }
    for (const AptRunway& runway : airport.vctWaterRunways) {
        box.Add(runway.end1.dblLat, runway.end1.dblLon);
        box.Add(runway.end2.dblLat, runway.end2.dblLon);
    }
    for (const AptHelipad& pad : airport.vctHelipads) {
        box.Add(pad.at.dblLat, pad.at.dblLon);
    }
    for (const AptShape& pavement : airport.vctPavements) {
        for (const AptNode& node : pavement.vctPaths.front().vctNodes) {
            box.Add(node.at.dblLat, node.at.dblLon);
        }
    }
}

// Calls fn(lat, lon) for every place the package puts on the map: waypoints, static objects and the
// places of its findings.
template <typename Fn>
void ForEachPlace(const PreviewPackage& package, Fn fn) {
    for (const PreviewRoute& route : package.vctRoutes) {
        for (const PreviewWaypoint& waypoint : route.vctWaypoints) {
            fn(waypoint.dblLat, waypoint.dblLon);
        }
    }
    for (const PreviewStatic& object : package.vctStatics) {
        fn(object.dblLat, object.dblLon);
    }
    for (const PreviewFinding& finding : package.vctFindings) {
        if (finding.place != PreviewPlace::None) {
            fn(finding.dblLat, finding.dblLon);
        }
    }
}

// What the map frames of a package: its airport and its places, but not those far beyond its bounds, which
// the page lists instead.
void AddContent(const PreviewPackage& package, Box& box) {
    AddAirport(package.airport, box);
    ForEachPlace(package, [&package, &box](double dblLat, double dblLon) {
        if (!FarFromBounds(package, dblLat, dblLon)) {
            box.Add(dblLat, dblLon);
        }
    });
}

// Bounds and content both count, so a package without readable bounds is still found by its routes
// and objects. With a northern edge at 47.2, a start at 47.6 passes the latitude test (limit 47.7)
// and one at 47.8 does not. A package with neither bounds nor content is never near.
bool IsNear(const PreviewPackage& package, double dblLat, double dblLon) {
    Box box;
    AddBounds(package, box);
    AddContent(package, box);
    return !box.Empty() && dblLat <= box.dblNorth + kNearDegrees && dblLat >= box.dblSouth - kNearDegrees &&
           dblLon <= box.dblEast + kNearDegrees && dblLon >= box.dblWest - kNearDegrees;
}

// Returns indices into scene.vctPackages in ascending order. The full list is built alongside the
// near one, so a run that starts far from everything still gets a map.
std::vector<std::size_t> ChooseDrawn(const PreviewScene& scene, const SimRunInfo& run) {
    std::vector<std::size_t> near, all;
    for (std::size_t i = 0; i < scene.vctPackages.size(); ++i) {
        all.push_back(i);
        if (IsNear(scene.vctPackages[i], run.dblStartLat, run.dblStartLon)) {
            near.push_back(i);
        }
    }
    return near.empty() ? all : near;
}

PreviewProjection MakeProjection(const PreviewScene& scene, const std::vector<std::size_t>& vctDrawn,
                                 const SimRunInfo& run) {
    // The routes, objects and findings fill the map; bounds are usually kilometres wider than what moves
    // inside them, and Fit and the map's overview show them whole.
    Box box;
    for (std::size_t index : vctDrawn) {
        AddContent(scene.vctPackages[index], box);
    }
    // Bounds are a fallback, used when no drawn package has a waypoint or object with finite
    // coordinates.
    for (std::size_t index : vctDrawn) {
        if (box.Empty()) {
            AddBounds(scene.vctPackages[index], box);
        }
    }
    // With nothing else to show, the map is centred on the aircraft's start, so the projection
    // does not receive the infinities of an empty box.
    if (box.Empty()) {
        box.Add(run.dblStartLat, run.dblStartLon);
    }
    return PreviewProjection(box.dblNorth, box.dblSouth, box.dblEast, box.dblWest, kMapWidth, kMapHeight,
                             kMapMargin);
}

// Accepts both kinds of slash, so "cars/bus.obj" and "cars\bus.obj" both give "bus.obj". A path
// without a slash is returned whole.
std::string FileName(const std::string& strPath) {
    const std::size_t slash = strPath.find_last_of("/\\");
    return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

}  // namespace

// The scene and the recording are held by reference and must outlive the page; the run is the
// page's own. Members are initialised in the order the class declares them: vctDrawn reads scene
// and run, and projection reads vctDrawn. Moving a declaration in the class would make an
// initialiser read a member that does not exist yet.
PreviewPage::PreviewPage(const PreviewScene& sceneIn, const SimRecording& recordingIn, SimRunInfo runIn)
    : scene(sceneIn),
      recording(recordingIn),
      run(std::move(runIn)),
      vctDrawn(ChooseDrawn(scene, run)),
      projection(MakeProjection(scene, vctDrawn, run)) {}

void PreviewPage::WriteHeader(std::ostream& out) const {
    out << "<h1>Tarvelo preview: " << HtmlEscape(run.strRoot) << "</h1>\n<p class=\"run\">"
        << PageNumber(run.dblSeconds, 3) << " simulated seconds at " << run.intFps
        << " frames per second; the aircraft started at " << PageNumber(run.dblStartLat, 6) << ", "
        << PageNumber(run.dblStartLon, 6) << ". Hover over a waypoint for its commands.</p>\n"
        << "<div id=\"controls\"><button id=\"play\" type=\"button\">Play</button><input id=\"time\" "
           "type=\"range\" min=\"0\" max=\""
        << PageNumber(recording.Times().empty() ? 0.0 : recording.Times().back(), 3)
        << "\" step=\"0.1\" value=\"0\" aria-label=\"Simulated time\"><output id=\"clock\">0.0 s</output>"
           "<label>speed <select id=\"speed\"><option value=\"1\">1&#215;</option><option value=\"4\" "
           "selected>4&#215;</option><option value=\"16\">16&#215;</option></select></label>"
           "<button id=\"fit\" type=\"button\" title=\"Show everything: the wheel zooms, dragging pans\">Fit"
           "</button><output id=\"zoom\">1&#215;</output></div>\n";
}

void PreviewPage::WriteLegend(std::ostream& out) const {
    out << "<div id=\"legend\">";
    for (PreviewRouteKind kind : {PreviewRouteKind::Highway, PreviewRouteKind::Loop, PreviewRouteKind::Train,
                                  PreviewRouteKind::Gondola}) {
        out << "<span><span class=\"swatch\" style=\"background:" << RouteKindColour(kind) << "\"></span>"
            << RouteKindName(kind) << "</span>";
    }
    out << "<span>&#9654; direction of travel</span><span>&#9675; waypoint</span>"
           "<span>&#8669; branch</span><span><span class=\"swatch hold\"></span>objects hold here "
           "(seconds)</span>"
           "<span><span class=\"swatch reversal\"></span>objects turn about</span><span>&#9632; static "
           "object</span><span>&#9711; moving object</span>"
           "<span>&#9650; aircraft</span><span>- - - package bounds</span>"
           "<span><span class=\"swatch waiting-user\"></span>waiting for your aircraft</span>";
    if (!recording.OtherAircraft().empty()) {
        out << "<span><span class=\"swatch other-aircraft\"></span>another aircraft (hover for its id)</span>"
               "<span><span class=\"swatch waiting-aircraft\"></span>waiting for another aircraft</span>";
    }
    out << "<span><span class=\"swatch waiting-vehicle\"></span>waiting for a vehicle of another "
           "route</span>";
    if (!recording.Drawn().empty()) {
        out << "<span><span class=\"swatch peer\"></span>object another plugin drew</span>";
    }
    out << "</div>\n"
           "<div id=\"legend-airport\"><span><span class=\"swatch\" style=\"background:#495057;height:8px\">"
           "</span>runway (numbers at each end)</span><span><span class=\"swatch\" "
           "style=\"background:#dee2e6;"
           "height:8px\"></span>pavement</span><span><span class=\"swatch\" style=\"background:#f59f00\">"
           "</span>taxi line</span><span><span class=\"swatch\" style=\"background:#5c940d\"></span>airport "
           "boundary</span><span>&#9645; object at its size (filled: static)</span><span "
           "class=\"error\">&#9679;! and red frame: package with problems</span><span><span "
           "class=\"swatch finding\"></span>finding of lint or the run's log (hover for it)</span></div>\n";
}

void PreviewPage::WritePlots(std::ostream& out) const {
    const std::vector<double>& times = recording.Times();
    const double end = times.empty() ? 0.0 : times.back();
    out << "<div id=\"plots\">\n";
    for (const SimRecording::Dataref& dataref : recording.Datarefs()) {
        // Low starts above high. If no finite value follows, that order remains, and bAny below
        // tells such a dataref from one that was constant.
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (double value : dataref.vctValues) {
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        const bool bAny = low <= high;
        const double x0 = kPlotPad, x1 = kPlotWidth - kPlotPad;
        const double yTop = kPlotPad, yBottom = kPlotHeight - kPlotPad;
        std::string path;
        bool bPenDown = false;
        // Values and times are paired by index, and the loop stops at the end of the shorter list.
        for (std::size_t i = 0; i < dataref.vctValues.size() && i < times.size(); ++i) {
            const double value = dataref.vctValues[i];
            // A sample that isn't finite lifts the pen, so the curve shows a gap there. Values 1,
            // NaN, 3, 5 give "M", then "M" and "L" for the last two, with no line across the
            // missing sample.
            if (!std::isfinite(value)) {
                bPenDown = false;
                continue;
            }
            // Time maps to 8 to 292 pixels: at 5 s of a 10 s run, x is 8 + 284 * 0.5 = 150. An end
            // time of 0 would divide by zero, so such samples stay at the left edge.
            const double x = end > 0.0 ? x0 + (x1 - x0) * times[i] / end : x0;
            // SVG's y axis points down, so the lowest value lands at 82 and the highest at 8. A
            // constant dataref has no range to divide by and is drawn through the middle, at 45.
            const double y = high > low ? yBottom - (yBottom - yTop) * (value - low) / (high - low)
                                        : (yTop + yBottom) / 2.0;
            path += (bPenDown ? "L" : "M") + PageNumber(x, 1) + "," + PageNumber(y, 1);
            bPenDown = true;
        }
        out << "<figure><figcaption>" << HtmlEscape(dataref.strName);
        if (bAny) {
            out << " (" << PageNumber(low, 4) << " to " << PageNumber(high, 4) << ")";
        } else {
            out << " (never existed during the run)";
        }
        // data-x0 and data-x1 repeat the curve's left and right limits in the markup, so a cursor
        // position can be worked out without knowing the padding. The cursor line starts at the
        // left limit, which is time 0.
        out << "</figcaption><svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPlotWidth
            << "\" height=\"" << kPlotHeight << "\" data-x0=\"" << x0 << "\" data-x1=\"" << x1
            << "\"><rect width=\"100%\" height=\"100%\" fill=\"#f8f9fa\" stroke=\"#ced4da\"/><path d=\""
            << path << "\" fill=\"none\" stroke=\"#1864ab\" stroke-width=\"2\"/><line class=\"cursor\" x1=\""
            << x0 << "\" y1=\"0\" x2=\"" << x0 << "\" y2=\"" << kPlotHeight
            << "\" stroke=\"#e03131\" stroke-width=\"1\"/></svg></figure>\n";
    }
    out << "</div>\n";
}

namespace {

// Why the plugin would not activate a package that it loads: what lint found in its Init.tvo, else that
// the run never came near it.
std::string WhyNeverActivated(const PreviewPackage& package) {
    std::string why;
    for (const PreviewFinding& finding : package.vctFindings) {
        if (!finding.bWarning && !finding.bFromLog && finding.place == PreviewPlace::Bounds) {
            why += (why.empty() ? "" : "; ") + finding.strText;
        }
    }
    return why.empty() ? "the aircraft never came into its range" : why;
}

}  // namespace

// At the top of the page, before the map: every package the plugin refuses, and every one it loads but did
// not activate during the run, each with the reason.
void PreviewPage::WriteAlerts(std::ostream& out) const {
    std::ostringstream alerts;
    for (const PreviewPackage& package : scene.vctPackages) {
        if (package.Failed()) {
            alerts << "<li><strong>" << HtmlEscape(package.strName)
                   << "</strong>: the plugin does not load it: "
                   << HtmlEscape(package.strError.empty() ? "no readable bounds in Init.tvo"
                                                          : package.strError)
                   << "</li>\n";
        } else if (scene.bHaveLog && !package.bActivated) {
            alerts << "<li><strong>" << HtmlEscape(package.strName)
                   << "</strong>: never activated during the run: " << HtmlEscape(WhyNeverActivated(package))
                   << "</li>\n";
        }
    }
    if (!alerts.str().empty()) {
        out << "<ul id=\"alerts\" class=\"error\">\n" << alerts.str() << "</ul>\n";
    }
}

void PreviewPage::WriteFindingList(std::ostream& out, const std::vector<PreviewFinding>& vctFindings) const {
    if (vctFindings.empty()) {
        return;
    }
    out << "<ul class=\"problems\">";
    for (const PreviewFinding& finding : vctFindings) {
        out << "<li" << (finding.bWarning ? " class=\"warning\"" : "") << ">" << HtmlEscape(finding.strText)
            << (finding.bFromLog ? " <span class=\"source\">(logged in the run)</span>" : "") << "</li>";
    }
    out << "</ul>";
}

// Waypoints and objects too far beyond the bounds to be framed with them (FarFromBounds), by name and place.
void PreviewPage::WriteFarPlaces(std::ostream& out, const PreviewPackage& package) const {
    std::vector<std::string> far;
    for (const PreviewRoute& route : package.vctRoutes) {
        for (std::size_t i = 0; i < route.vctWaypoints.size(); ++i) {
            const PreviewWaypoint& waypoint = route.vctWaypoints[i];
            if (FarFromBounds(package, waypoint.dblLat, waypoint.dblLon)) {
                far.push_back("route " + std::to_string(route.intIndex) + ", waypoint " + std::to_string(i) +
                              " at " + PageNumber(waypoint.dblLat, 6) + ", " +
                              PageNumber(waypoint.dblLon, 6));
            }
        }
    }
    for (const PreviewStatic& object : package.vctStatics) {
        if (FarFromBounds(package, object.dblLat, object.dblLon)) {
            far.push_back(object.strObject + " at " + PageNumber(object.dblLat, 6) + ", " +
                          PageNumber(object.dblLon, 6));
        }
    }
    if (far.empty()) {
        return;
    }
    out << "<p class=\"far\">Far beyond the bounds, left out of the map's frame (a mark at its edge points "
           "to each):</p><ul class=\"problems far\">";
    for (const std::string& line : far) {
        out << "<li>" << HtmlEscape(line) << "</li>";
    }
    out << "</ul>";
}

void PreviewPage::WritePackageList(std::ostream& out) const {
    out << "<h2>Packages</h2>\n<ul class=\"packages\">\n";
    for (std::size_t i = 0; i < scene.vctPackages.size(); ++i) {
        const PreviewPackage& package = scene.vctPackages[i];
        const bool bDrawn = std::find(vctDrawn.begin(), vctDrawn.end(), i) != vctDrawn.end();
        out << "<li>" << HtmlEscape(package.strName) << ": " << package.vctRoutes.size() << " routes, "
            << package.vctStatics.size() << " static objects";
        if (!package.bHaveBounds) {
            out << ", <span class=\"error\">no readable bounds in Init.tvo</span>";
        }
        if (!bDrawn) {
            out << ", not on the map (more than " << PageNumber(kNearDegrees, 1)
                << " degrees from the aircraft)";
        }
        if (!package.strError.empty()) {
            out << ". <span class=\"error\">The plugin does not load it: " << HtmlEscape(package.strError)
                << "</span>";
        }
        WriteAirportNote(out, package);
        WriteFindingList(out, package.vctFindings);
        WriteFarPlaces(out, package);
        out << "</li>\n";
    }
    out << "</ul>\n";
}

// Findings and logged errors that belong to no package shown: the preferences, a folder that is no package,
// a failure of the plugin as a whole.
void PreviewPage::WriteOtherFindings(std::ostream& out) const {
    if (scene.vctOther.empty()) {
        return;
    }
    out << "<h2>Beyond the packages</h2>\n";
    WriteFindingList(out, scene.vctOther);
    out << "\n";
}

void PreviewPage::WriteAirportNote(std::ostream& out, const PreviewPackage& package) const {
    if (!package.bHaveAirport) {
        return;
    }
    const AptLayout& airport = package.airport;
    out << "<p class=\"airport-note\">Earth nav data/apt.dat: ";
    if (!airport.strError.empty()) {
        out << "<span class=\"error\">not drawn, " << HtmlEscape(airport.strError) << "</span></p>";
        return;
    }
    out << airport.vctRunways.size() << " runways, " << airport.vctPavements.size() << " pavements, "
        << airport.vctLines.size() << " lines from " << airport.intRows << " rows";
    if (airport.intSkipped > 0) {
        out << "; <span class=\"error\">" << airport.intSkipped << " rows skipped</span>";
    }
    out << "</p>";
    if (!airport.vctNotes.empty()) {
        out << "<ul class=\"problems\">";
        for (const std::string& note : airport.vctNotes) {
            out << "<li>apt.dat " << HtmlEscape(note) << "</li>";
        }
        if (static_cast<std::size_t>(airport.intSkipped) > airport.vctNotes.size()) {
            out << "<li>and " << (airport.intSkipped - static_cast<int>(airport.vctNotes.size()))
                << " more</li>";
        }
        out << "</ul>";
    }
}

void PreviewPage::WriteObjectNotes(std::ostream& out, const ObjFootprintCache& footprints) const {
    std::vector<std::string> notes;
    for (std::size_t index : vctDrawn) {
        for (const PreviewStatic& object : scene.vctPackages[index].vctStatics) {
            if (!object.footprint.bOk) {
                notes.push_back(object.strObject + ": " + object.footprint.strReason);
            }
        }
    }
    for (const auto& [file, footprint] : footprints.All()) {
        if (!footprint.bOk) {
            notes.push_back(file + ": " + footprint.strReason);
        }
    }
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    if (notes.empty()) {
        return;
    }
    out << "<h2>Objects drawn as marks</h2>\n<p>Their size could not be read from the object file.</p>\n"
           "<ul class=\"notes\">\n";
    for (const std::string& note : notes) {
        out << "<li>" << HtmlEscape(note) << "</li>\n";
    }
    out << "</ul>\n";
}

// An instance that never moved and stands where the map already shows a static object is that object: a
// second mark would hide the first.
bool PreviewPage::IsStaticObject(const SimRecording::Instance& instance) const {
    if (instance.vctPoses.empty()) {
        return false;
    }
    const PagePoint first = projection.ToPage(instance.vctPoses[0].dblLat, instance.vctPoses[0].dblLon);
    for (const SimRecording::Pose& pose : instance.vctPoses) {
        const PagePoint at = projection.ToPage(pose.dblLat, pose.dblLon);
        if (std::hypot(at.dblX - first.dblX, at.dblY - first.dblY) >
            kSameMetres * projection.PixelsPerMetre()) {
            return false;
        }
    }
    for (std::size_t index : vctDrawn) {
        for (const PreviewStatic& object : scene.vctPackages[index].vctStatics) {
            const PagePoint at = projection.ToPage(object.dblLat, object.dblLon);
            if (std::hypot(at.dblX - first.dblX, at.dblY - first.dblY) <=
                kSameMetres * projection.PixelsPerMetre()) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// The samples (counted from the instance's first) at which it waited, one list per thing waited for: "w"
// the user's aircraft, "wa" another aircraft, "wv" a vehicle of another route; no list for what it never
// waited for.
void WriteWaitingSamples(std::ostream& out, const SimRecording::Instance& instance) {
    const char* const szKeys[] = {"w", "wa", "wv"};
    for (int intFor = 1; intFor <= 3; ++intFor) {
        bool bFirst = true;
        for (std::size_t i = 0; i < instance.vctPoses.size(); ++i) {
            if (instance.vctPoses[i].intWaitingFor == intFor) {
                out << (bFirst ? ",\"" + std::string(szKeys[intFor - 1]) + "\":[" : ",") << i;
                bFirst = false;
            }
        }
        if (!bFirst) {
            out << "]";
        }
    }
}

}  // namespace

// What other plugins drew (a GroundTraffic package's traffic, say), per sample: x, y and heading of each
// pose; nothing at all on the page of a run in which no plugin drew so.
void PreviewPage::WriteDrawnSamples(std::ostream& out) const {
    const std::vector<std::vector<SimRecording::Pose>>& drawn = recording.Drawn();
    if (drawn.empty()) {
        return;
    }
    out << ",\n\"drawn\":[";
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        out << (k == 0 ? "[" : ",\n[");
        for (std::size_t i = 0; i < drawn[k].size(); ++i) {
            const PagePoint at = projection.ToPage(drawn[k][i].dblLat, drawn[k][i].dblLon);
            out << (i == 0 ? "" : ",") << PageNumber(at.dblX, 1) << "," << PageNumber(at.dblY, 1) << ","
                << PageNumber(drawn[k][i].fltHeading, 0);
        }
        out << "]";
    }
    out << "]";
}

// The other aircraft of the run (--traffic): id, span in metres if known, first sample and x, y and heading
// per sample it was there; nothing on the page of a run without them.
void PreviewPage::WriteTraffic(std::ostream& out) const {
    const std::vector<SimRecording::Traffic>& traffic = recording.OtherAircraft();
    if (traffic.empty()) {
        return;
    }
    out << ",\n\"traffic\":[";
    for (std::size_t k = 0; k < traffic.size(); ++k) {
        out << (k == 0 ? "" : ",\n") << "{\"id\":" << JsonString(traffic[k].strId);
        if (traffic[k].dblSpan > 0.0) {
            out << ",\"span\":" << PageNumber(traffic[k].dblSpan, 1);
        }
        out << ",\"first\":" << traffic[k].ulFirstSample << ",\"p\":[";
        for (std::size_t i = 0; i < traffic[k].vctPoses.size(); ++i) {
            const SimRecording::Pose& pose = traffic[k].vctPoses[i];
            const PagePoint at = projection.ToPage(pose.dblLat, pose.dblLon);
            out << (i == 0 ? "" : ",") << PageNumber(at.dblX, 1) << "," << PageNumber(at.dblY, 1) << ","
                << PageNumber(pose.fltHeading, 0);
        }
        out << "]}";
    }
    out << "]";
}

void PreviewPage::WriteRunData(std::ostream& out, ObjFootprintCache& footprints) const {
    out << "<script type=\"application/json\" id=\"run-data\">{\"times\":[";
    const std::vector<double>& times = recording.Times();
    for (std::size_t i = 0; i < times.size(); ++i) {
        out << (i == 0 ? "" : ",") << PageNumber(times[i], 3);
    }
    out << "],\n\"aircraft\":[";
    bool bFirst = true;
    for (const SimRecording::Pose& pose : recording.Aircraft()) {
        const PagePoint at = projection.ToPage(pose.dblLat, pose.dblLon);
        out << (bFirst ? "" : ",") << PageNumber(at.dblX, 1) << "," << PageNumber(at.dblY, 1);
        bFirst = false;
    }
    out << "],\n\"objects\":[";
    bFirst = true;
    for (const SimRecording::Instance& instance : recording.Instances()) {
        if (IsStaticObject(instance)) {
            continue;
        }
        out << (bFirst ? "" : ",\n") << "{\"id\":" << instance.id
            << ",\"name\":" << JsonString(FileName(instance.strObject))
            << ",\"first\":" << instance.ulFirstSample;
        const ObjFootprint& fp = footprints.Of(instance.strObject);
        if (fp.bOk) {
            const double ppm = projection.PixelsPerMetre();
            out << ",\"fp\":[" << PageNumber(fp.dblMinX * ppm, 2) << "," << PageNumber(fp.dblMinZ * ppm, 2)
                << "," << PageNumber(fp.Across() * ppm, 2) << "," << PageNumber(fp.Along() * ppm, 2) << "]";
        }
        out << ",\"p\":[";
        bFirst = false;
        for (std::size_t i = 0; i < instance.vctPoses.size(); ++i) {
            const SimRecording::Pose& pose = instance.vctPoses[i];
            const PagePoint at = projection.ToPage(pose.dblLat, pose.dblLon);
            out << (i == 0 ? "" : ",") << PageNumber(at.dblX, 1) << "," << PageNumber(at.dblY, 1) << ","
                << PageNumber(pose.fltHeading, 0);
        }
        out << "]";
        WriteWaitingSamples(out, instance);
        out << "}";
    }
    out << "]";
    WriteDrawnSamples(out);
    WriteTraffic(out);
    out << "}</script>\n";
}

void PreviewPage::Write(std::ostream& out) const {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
           "'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>Tarvelo preview: "
        << HtmlEscape(run.strRoot) << "</title>\n<style>" << PreviewStyle() << "</style>\n</head>\n<body>\n";
    WriteHeader(out);
    WriteAlerts(out);
    PreviewMap(scene, vctDrawn, projection).Write(out);
    WriteLegend(out);
    WritePlots(out);
    WritePackageList(out);
    WriteOtherFindings(out);
    // The run's data first: the notes then know every object file it read.
    ObjFootprintCache footprints;
    std::ostringstream runData;
    WriteRunData(runData, footprints);
    WriteObjectNotes(out, footprints);
    out << runData.str();
    out << "<script>" << PreviewScript() << "</script>\n</body>\n</html>\n";
}

void WritePreviewPage(const SimRecording& recording, const SimRunInfo& run, std::ostream& page) {
    const PreviewScene scene = ReadPreviewScene(run.strRootPath, run.vctPackages, &recording.LogLines());
    PreviewPage(scene, recording, run).Write(page);
}
