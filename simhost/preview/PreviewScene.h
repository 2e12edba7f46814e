// The packages of a scenery root as the preview page draws them: bounds, static objects and routes with
// their waypoints and branches, read with the plugin's own Objects.tvo reader and package model, so that
// the picture shows what the plugin will animate, not what a second reader thinks the file says.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "simhost/preview/AptDat.h"
#include "simhost/preview/ObjFootprint.h"

enum class PreviewRouteKind { Highway, Loop, Train, Gondola };

// "highway", "loop", "train", "gondola": the CSS class and legend entry of a kind.
const char* RouteKindName(PreviewRouteKind kind);

struct PreviewWaypoint {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
    std::vector<std::string> vctCommands;  // what the file says at this waypoint, one line each
};

struct PreviewBranch {
    std::size_t ulWaypoint = 0;  // in the route's waypoints
    int intTarget = -1;          // route index in the package
    bool bTargetExists = false;
    std::string strText;  // "BRANCH to route 2, chance 0.5" and the like
};

struct PreviewPoint {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
};

// Where objects of a route stand still for a waypoint's WAIT or dataref condition: where the curve into
// that waypoint begins, for that is where the plugin holds them.
struct PreviewHold {
    std::size_t ulWaypoint = 0;
    PreviewPoint at;
    float fltSeconds = 0.0f;  // the WAIT; 0 when only a dataref condition holds them
    bool bCondition = false;  // a DREFWAIT-like condition must also be met
};

struct PreviewRoute {
    int intIndex = 0;  // in the package's route list, as branches count
    PreviewRouteKind kind = PreviewRouteKind::Highway;
    std::string strObject;  // object path; the lead car's for a train
    std::vector<std::string> vctCars;
    bool bClosed = false;  // a loop: the last waypoint runs back to the first
    std::vector<PreviewWaypoint> vctWaypoints;
    std::vector<PreviewBranch> vctBranches;
    // The way objects travel the route: along the legs and round the corners on the plugin's curves; a
    // branch is not followed.
    std::vector<PreviewPoint> vctPath;
    std::vector<PreviewHold> vctHolds;
    std::vector<std::size_t> vctReversals;  // waypoints at which objects turn about
};

struct PreviewStatic {
    std::string strObject;
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
    double dblHeading = 0.0;  // degrees
    ObjFootprint footprint;   // of the file the plugin would load for strObject
};

// Where the map shows a finding: on the waypoint or static object of its line, on the first waypoint of the
// route whose line it is, on the package's bounds, or nowhere (it is only listed).
enum class PreviewPlace { None, Waypoint, Object, Route, Bounds };

struct PreviewFinding {
    std::string strText;  // "Objects.tvo:12: message", the file relative to the package's top folder
    bool bWarning = false;
    bool bFromLog = false;  // a line the plugin logged during the run, not one of lint's
    PreviewPlace place = PreviewPlace::None;
    double dblLat = 0.0;  // degrees, where placed
    double dblLon = 0.0;
};

// What a line of Objects.tvo puts on the map, as the reader noted it.
struct PreviewLinePlace {
    PreviewPlace place = PreviewPlace::None;
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
};

struct PreviewPackage {
    std::string strName;
    std::string strFolder;     // the folder holding its control files
    std::string strTopFolder;  // its folder in "Custom Scenery": a sub-package's is its multi-package's
    bool bHaveBounds = false;
    double dblNorth = 0.0;  // degrees
    double dblSouth = 0.0;
    double dblEast = 0.0;
    double dblWest = 0.0;
    std::vector<PreviewRoute> vctRoutes;
    std::vector<PreviewStatic> vctStatics;
    std::string strError;                     // why Objects.tvo stopped being read; what came before stays
    std::vector<PreviewFinding> vctFindings;  // lint's, then the run's log lines that name the package
    std::map<int, PreviewLinePlace> mapObjectLines;  // Objects.tvo line -> the waypoint or object it places
    bool bActivated = false;                         // the run's log says the plugin activated it
    bool bHaveAirport = false;                       // an apt.dat was found for the package
    AptLayout airport;

    bool Failed() const { return !strError.empty() || !bHaveBounds; }  // the plugin skips the package
};

struct PreviewScene {
    std::vector<PreviewPackage> vctPackages;
    std::vector<PreviewFinding> vctOther;  // lint's findings and logged errors that name no package shown
    bool bHaveLog = false;                 // a run's log was read: activations are known
};

// Reads every package under root's "Custom Scenery", or only those named in vctOnly (a multi-package's
// name takes all its sub-packages). No object is loaded: only the model is built. A package's airport is
// its folder's "Earth nav data/apt.dat" (a multi-package's, for the first of its sub-packages); static
// objects are looked up in the stand-in's library under its root, then in the package's top folder, as the
// plugin finds them. Then lint checks the root and each finding goes to its package and place, with the
// errors and warnings of strLog (a run's log, if any). Lint reads each package in a fresh stand-in
// simulator: whatever the simulator held before is gone afterwards.
PreviewScene ReadPreviewScene(const std::string& strRoot, const std::vector<std::string>& vctOnly = {},
                              const std::string* ptrLog = nullptr);

// Whether a package name is one that --package NAME selects.
bool PackageSelected(const std::string& strName, const std::vector<std::string>& vctOnly);
