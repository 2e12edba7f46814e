// tarvelo-sim --compare-peer: how the traffic of a converted package compares with the GroundTraffic traffic
// it was converted from, when both run in one simulator. For every package that carries a GroundTraffic.txt
// and a plugin of its own, each route of that file is followed: where Tarvelo's objects go against
// GroundTraffic's path, how many objects each draws over time, how often they stand and wait, how long a
// lap takes, and which objects come closer than 2 m; and the time each plugin takes per frame.
//
// GroundTraffic's objects have no identity from frame to frame (it draws poses), so its standing, waits and
// laps are read from the poses of consecutive samples: a pose within 5 cm of one of the sample before stands.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

// One route, highway or train route of a GroundTraffic.txt, as far as the comparison needs it.
struct PeerRoute {
    int intLine = 0;                      // of its statement in GroundTraffic.txt
    std::string strKind;                  // "route" or "highway"
    std::vector<std::string> vctObjects;  // the objects it moves (a train's cars, a highway's cars)
    std::vector<std::pair<double, double>> vctWaypoints;  // degrees lat, lon
};

// Reads the routes and highways of a GroundTraffic.txt as its documentation describes the file; lines it
// does not know are skipped. Throws std::runtime_error when the file cannot be read.
std::vector<PeerRoute> ReadPeerRoutes(const std::string& strPath);

class SimPeerCompare {
  public:
    // Finds the packages under root that carry a GroundTraffic.txt and a plugin in plugins/*/64/.
    explicit SimPeerCompare(const std::string& strRoot);
    bool HasPackages() const { return !vctPackages.empty(); }

    // The objects of both plugins now (simulated seconds); called a few times a second.
    void Sample(double dblSeconds);
    // Each plugin's wall time in the frame just run, microseconds, in id order.
    void RecordFrame(const std::vector<double>& vctPluginMicros);
    void Write(std::ostream& out) const;

  private:
    struct Point {
        double dblX = 0.0;       // metres east of the package's first waypoint
        double dblZ = 0.0;       // metres north
        std::uint64_t ulId = 0;  // Tarvelo's instance number; 0 for GroundTraffic's poses
    };
    struct Side {
        std::vector<std::vector<Point>> vctInstants;  // per sample, the objects on this route
        std::vector<Point> vctPath;                   // every place seen, thinned to a 0.5 m grid
    };
    struct RouteTrack {
        PeerRoute route;
        std::vector<std::pair<double, double>> vctPolyline;  // metres, as Point
        Side tarvelo;
        Side peer;
    };
    struct Package {
        std::string strName;
        std::string strFolder;  // UTF-8, with a trailing '/'
        double dblLat0 = 0.0;   // the origin of the package's metres
        double dblLon0 = 0.0;
        std::vector<RouteTrack> vctRoutes;
    };

    Point ToMetres(const Package& package, double dblLat, double dblLon) const;
    int NearestRoute(const Package& package, const Point& point, const std::string& strObject) const;
    void Place(Package& package, bool bPeer, Point point, const std::string& strObject);
    void WriteRoute(std::ostream& out, const RouteTrack& track) const;

    std::vector<Package> vctPackages;
    std::vector<double> vctTimes;                     // of the samples
    std::vector<std::vector<double>> vctFrameMicros;  // per plugin, per frame
};
