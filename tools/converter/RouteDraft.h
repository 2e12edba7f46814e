// A GroundTraffic highway or route as read, and the Objects lines that make Tarvelo drive it where and as
// GroundTraffic does: a reversing route driven back along its own path, every pause held, also the one at
// the first waypoint, which the plugin cannot hold when an object starts there.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tvoconv {

// One line of the Objects file and the 1-based GroundTraffic line it came from.
struct ObjectsLine {
    std::string strText;  // without its line break
    std::size_t ulSource = 0;
};

struct DraftWaypoint {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;  // degrees
    std::size_t ulLine = 0;
    int intPause = 0;  // seconds, from the last pause after it; 0 or less: none
    std::size_t ulPauseLine = 0;
    bool bBackup = false;  // backs up from here to the next waypoint
    std::size_t ulBackupLine = 0;
    std::vector<ObjectsLine> vctAfter;  // comments that followed it
};

enum class RouteKind { Highway, Loop, Train };

struct RouteDraft {
    RouteKind kind = RouteKind::Loop;
    std::size_t ulLine = 0;       // the highway or route line
    double dblSpeed = 0.0;        // km/h
    double dblTrainLength = 0.0;  // metres from the lead car to the last car
    bool bReverse = false;        // driven back along its path from the last waypoint
    std::size_t ulReverseLine = 0;
    std::vector<ObjectsLine> vctHead;  // the route line, its settings and comments before the first waypoint
    std::vector<DraftWaypoint> vctWaypoints;
};

// An input line and what to tell the author about it.
using LineWarnings = std::vector<std::pair<std::size_t, std::string>>;

// The Objects lines of the route, in order. What the plugin cannot do as GroundTraffic does is added to
// vctWarnings.
std::vector<ObjectsLine> WriteRoute(const RouteDraft& route, LineWarnings& vctWarnings);

// Length of the route's path from its first waypoint to its last, metres.
double PathLength(const RouteDraft& route);

// The waypoint line for a point, at the route's speed.
std::string WaypointLine(double dblLat, double dblLon, double dblSpeed);

}  // namespace tvoconv
