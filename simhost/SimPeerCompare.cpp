#include "simhost/SimPeerCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/NumParse.h"
#include "common/Utf8Path.h"
#include "simhost/SimPeers.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Of latitude; of longitude times cos(latitude). The earth's radius of the simulator's local frame, so that
// metres here are metres there.
constexpr double kMetresPerDegree = 6372797.56085 * kPi / 180.0;
constexpr double kRouteReach = 50.0;    // metres: an object farther from every route is on none
constexpr double kStandingStep = 0.05;  // metres between samples: less is standing
constexpr double kClosePair = 2.0;      // metres
// metres: an object's nearest pass by the first waypoint within this is an arrival there (a corner may be
// cut)
constexpr double kAtWaypoint = 30.0;
constexpr double kPathCell = 0.5;       // metres: the grid a path's places are thinned to
constexpr double kTimelineStep = 10.0;  // seconds between the counts of the timeline

std::string Lower(std::string strText) {
    std::transform(strText.begin(), strText.end(), strText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return strText;
}

std::vector<std::string> Words(const std::string& strLine) {
    std::istringstream in(strLine);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// "lat lon" with both numbers on the earth.
bool ReadWaypoint(const std::vector<std::string>& vctWords, std::pair<double, double>& waypoint) {
    if (vctWords.size() != 2) {
        return false;
    }
    double lat = 0.0;
    double lon = 0.0;
    try {
        std::size_t latUsed = 0;
        std::size_t lonUsed = 0;
        lat = StrToDouble(vctWords[0], &latUsed);  // independent of the process locale
        lon = StrToDouble(vctWords[1], &lonUsed);
        if (latUsed != vctWords[0].size() || lonUsed != vctWords[1].size()) {
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 180.0)) {
        return false;
    }
    waypoint = {lat, lon};
    return true;
}

// The rest of a line from its nth word: an object name may hold spaces.
std::string WordsFrom(const std::string& strLine, std::size_t ulFirst) {
    std::istringstream in(strLine);
    std::string word;
    for (std::size_t i = 0; i < ulFirst && in >> word; ++i) {
    }
    std::string rest;
    std::getline(in, rest);
    const std::size_t start = rest.find_first_not_of(" \t");
    const std::size_t end = rest.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : rest.substr(start, end - start + 1);
}

double Percentile(std::vector<double> vctValues, double dblShare) {
    if (vctValues.empty()) {
        return 0.0;
    }
    std::sort(vctValues.begin(), vctValues.end());
    const auto index = static_cast<std::size_t>(std::ceil(dblShare * static_cast<double>(vctValues.size())));
    return vctValues[std::min(vctValues.size() - 1, index == 0 ? 0 : index - 1)];
}

double Distance(double dblX1, double dblZ1, double dblX2, double dblZ2) {
    return std::hypot(dblX1 - dblX2, dblZ1 - dblZ2);
}

double DistanceToSegment(double dblX, double dblZ, const std::pair<double, double>& a,
                         const std::pair<double, double>& b) {
    const double dx = b.first - a.first;
    const double dz = b.second - a.second;
    const double length2 = dx * dx + dz * dz;
    double t = length2 > 0.0 ? ((dblX - a.first) * dx + (dblZ - a.second) * dz) / length2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return Distance(dblX, dblZ, a.first + t * dx, a.second + t * dz);
}

std::string Fixed(double dblValue, int intDecimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", intDecimals, dblValue);
    return buffer;
}

// Whether a loaded file is the object a route names: the route's name is a path inside the package or a
// library path, of which the file's name is the last part.
bool IsObjectOf(const std::string& strFile, const PeerRoute& route) {
    const std::string file = fs::path(strFile).filename().string();
    for (const std::string& object : route.vctObjects) {
        if (fs::path(object).filename().string() == file) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<PeerRoute> ReadPeerRoutes(const std::string& strPath) {
    std::ifstream in(PathFromUtf8(strPath), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + strPath);
    }
    std::map<std::string, std::vector<std::string>> trains;  // name -> its cars' objects
    std::vector<PeerRoute> routes;
    PeerRoute* current = nullptr;
    std::string trainName;  // the train whose cars are being read
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) {
            current = nullptr;  // a blank line ends a statement
            trainName.clear();
            continue;
        }
        if (words[0][0] == '#') {
            continue;
        }
        const std::string keyword = Lower(words[0]);
        std::pair<double, double> waypoint;
        if ((keyword == "route" && words.size() >= 5) || (keyword == "highway" && words.size() >= 3)) {
            routes.push_back(PeerRoute{});
            current = &routes.back();
            current->intLine = number;
            current->strKind = keyword;
            trainName.clear();
            if (keyword == "route") {
                const std::string object = WordsFrom(line, 4);
                auto train = trains.find(object);
                current->vctObjects =
                    train != trains.end() ? train->second : std::vector<std::string>{object};
            }
        } else if (keyword == "train" && words.size() >= 2) {
            current = nullptr;
            trainName = WordsFrom(line, 1);
            trains[trainName];
        } else if (!trainName.empty() && words.size() >= 4) {
            trains[trainName].push_back(WordsFrom(line, 3));  // lag offset heading object
        } else if (current != nullptr && ReadWaypoint(words, waypoint)) {
            current->vctWaypoints.push_back(waypoint);
        } else if (current != nullptr && current->strKind == "highway" && words.size() >= 3 &&
                   current->vctWaypoints.empty()) {
            current->vctObjects.push_back(WordsFrom(line, 2));  // offset heading object
        }
    }
    routes.erase(std::remove_if(routes.begin(), routes.end(),
                                [](const PeerRoute& route) { return route.vctWaypoints.empty(); }),
                 routes.end());
    return routes;
}

SimPeerCompare::SimPeerCompare(const std::string& strRoot) {
    std::set<std::string> folders;
    for (const std::string& plugin : FindPackagePlugins(strRoot)) {
        // Custom Scenery/<package>/plugins/<plugin>/64/lin.xpl
        folders.insert(
            Utf8FromPath(PathFromUtf8(plugin).parent_path().parent_path().parent_path().parent_path()));
    }
    for (const std::string& folder : folders) {
        const fs::path file = PathFromUtf8(folder) / "GroundTraffic.txt";
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            continue;
        }
        Package package;
        package.strName = Utf8FromPath(PathFromUtf8(folder).filename());
        package.strFolder = folder + "/";
        for (PeerRoute& route : ReadPeerRoutes(Utf8FromPath(file))) {
            RouteTrack track;
            track.route = std::move(route);
            package.vctRoutes.push_back(std::move(track));
        }
        if (package.vctRoutes.empty()) {
            continue;
        }
        package.dblLat0 = package.vctRoutes[0].route.vctWaypoints[0].first;
        package.dblLon0 = package.vctRoutes[0].route.vctWaypoints[0].second;
        for (RouteTrack& track : package.vctRoutes) {
            for (const auto& waypoint : track.route.vctWaypoints) {
                const Point p = ToMetres(package, waypoint.first, waypoint.second);
                track.vctPolyline.emplace_back(p.dblX, p.dblZ);
            }
        }
        vctPackages.push_back(std::move(package));
    }
}

SimPeerCompare::Point SimPeerCompare::ToMetres(const Package& package, double dblLat, double dblLon) const {
    Point point;
    point.dblX = (dblLon - package.dblLon0) * kMetresPerDegree * std::cos(package.dblLat0 * kPi / 180.0);
    point.dblZ = (dblLat - package.dblLat0) * kMetresPerDegree;
    return point;
}

// The route of this object nearest to the point, among the routes that move the object when any does; -1
// when none is within reach.
int SimPeerCompare::NearestRoute(const Package& package, const Point& point,
                                 const std::string& strObject) const {
    bool bAnyNamed = false;
    for (const RouteTrack& track : package.vctRoutes) {
        bAnyNamed = bAnyNamed || IsObjectOf(strObject, track.route);
    }
    int best = -1;
    double bestDistance = kRouteReach;
    for (std::size_t r = 0; r < package.vctRoutes.size(); ++r) {
        const RouteTrack& track = package.vctRoutes[r];
        if (bAnyNamed && !IsObjectOf(strObject, track.route)) {
            continue;
        }
        const auto& line = track.vctPolyline;
        const bool bClosed = track.route.strKind == "route";  // a route runs back to its first waypoint
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::size_t next = i + 1 < line.size() ? i + 1 : (bClosed ? 0 : i);
            const double distance = DistanceToSegment(point.dblX, point.dblZ, line[i], line[next]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(r);
            }
        }
    }
    return best;
}

void SimPeerCompare::Place(Package& package, bool bPeer, Point point, const std::string& strObject) {
    const int route = NearestRoute(package, point, strObject);
    if (route < 0) {
        return;
    }
    Side& side = bPeer ? package.vctRoutes[static_cast<std::size_t>(route)].peer
                       : package.vctRoutes[static_cast<std::size_t>(route)].tarvelo;
    side.vctInstants.back().push_back(point);
    const double cellX = std::round(point.dblX / kPathCell);
    const double cellZ = std::round(point.dblZ / kPathCell);
    const bool bSeen = std::any_of(side.vctPath.begin(), side.vctPath.end(), [&](const Point& p) {
        return std::round(p.dblX / kPathCell) == cellX && std::round(p.dblZ / kPathCell) == cellZ;
    });
    if (!bSeen) {
        side.vctPath.push_back(point);
    }
}

void SimPeerCompare::Sample(double dblSeconds) {
    vctTimes.push_back(dblSeconds);
    const std::vector<simhost::InstanceInfo> instances = simhost::Instances();
    const std::vector<simhost::DrawnObject> drawn = simhost::DrawnObjects();
    const std::vector<simhost::HostedPluginInfo> plugins = simhost::HostedPlugins();
    for (Package& package : vctPackages) {
        for (RouteTrack& track : package.vctRoutes) {
            track.tarvelo.vctInstants.emplace_back();
            track.peer.vctInstants.emplace_back();
        }
        for (const simhost::InstanceInfo& instance : instances) {
            if (!instance.positioned) {
                continue;
            }
            double lat = 0.0, lon = 0.0, alt = 0.0;
            XPLMLocalToWorld(instance.pose.x, instance.pose.y, instance.pose.z, &lat, &lon, &alt);
            Point point = ToMetres(package, lat, lon);
            point.ulId = instance.id;
            Place(package, false, point, instance.objectPath);
        }
        for (const simhost::DrawnObject& object : drawn) {
            const auto plugin = static_cast<std::size_t>(object.plugin);
            // Only what the package's own plugin draws is its traffic.
            if (plugin < 1 || plugin > plugins.size() ||
                plugins[plugin - 1].path.rfind(package.strFolder, 0) != 0) {
                continue;
            }
            double lat = 0.0, lon = 0.0, alt = 0.0;
            XPLMLocalToWorld(object.pose.x, object.pose.y, object.pose.z, &lat, &lon, &alt);
            Place(package, true, ToMetres(package, lat, lon), object.objectPath);
        }
    }
}

void SimPeerCompare::RecordFrame(const std::vector<double>& vctPluginMicros) {
    if (vctFrameMicros.size() < vctPluginMicros.size()) {
        vctFrameMicros.resize(vctPluginMicros.size());
    }
    for (std::size_t i = 0; i < vctPluginMicros.size(); ++i) {
        vctFrameMicros[i].push_back(vctPluginMicros[i]);
    }
}

namespace {

struct SideFigures {
    double dblMeanObjects = 0.0;
    std::size_t ulMaxObjects = 0;
    double dblStandingShare = 0.0;
    int intWaits = 0;
    double dblWaitSeconds = 0.0;
    std::vector<double> vctLaps;  // seconds between arrivals at the first waypoint
    int intClosePairs = 0;        // pairs of objects closer than 2 m, summed over the samples
    std::vector<std::size_t> vctTimeline;
};

// The figures of one plugin's traffic on one route, from its samples.
template <typename SideT, typename PointT>
SideFigures Figures(const SideT& side, const std::vector<double>& vctTimes,
                    const std::pair<double, double>& firstWaypoint) {
    SideFigures figures;
    const std::size_t count = std::min(side.vctInstants.size(), vctTimes.size());
    std::size_t objects = 0;
    std::size_t standing = 0;
    std::size_t standingBefore = 0;
    std::vector<double> nearestToStart(count, -1.0);  // per sample, the nearest object's distance; -1: none
    double nextTimeline = 0.0;
    const double step = count > 1 ? vctTimes[1] - vctTimes[0] : 0.0;
    for (std::size_t t = 0; t < count; ++t) {
        const std::vector<PointT>& now = side.vctInstants[t];
        objects += now.size();
        figures.ulMaxObjects = std::max(figures.ulMaxObjects, now.size());
        if (vctTimes[t] + 1e-9 >= nextTimeline) {
            figures.vctTimeline.push_back(now.size());
            nextTimeline += kTimelineStep;
        }
        std::size_t standingNow = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const PointT& p = now[i];
            if (t > 0) {
                for (const PointT& q : side.vctInstants[t - 1]) {
                    const bool bSame = p.ulId == 0 || q.ulId == p.ulId;
                    if (bSame && Distance(p.dblX, p.dblZ, q.dblX, q.dblZ) < kStandingStep) {
                        ++standingNow;
                        break;
                    }
                }
            }
            const double toStart = Distance(p.dblX, p.dblZ, firstWaypoint.first, firstWaypoint.second);
            if (nearestToStart[t] < 0.0 || toStart < nearestToStart[t]) {
                nearestToStart[t] = toStart;
            }
            for (std::size_t j = i + 1; j < now.size(); ++j) {
                if (Distance(p.dblX, p.dblZ, now[j].dblX, now[j].dblZ) < kClosePair) {
                    ++figures.intClosePairs;
                }
            }
        }
        standing += standingNow;
        if (standingNow > standingBefore) {
            figures.intWaits += static_cast<int>(standingNow - standingBefore);  // objects that stopped
        }
        standingBefore = standingNow;
    }
    // An arrival is a sample where the nearest object comes no nearer before or after: its pass by the
    // first waypoint, however wide the corner there is taken.
    double lastArrival = -1.0;
    for (std::size_t t = 0; t < count; ++t) {
        const double d = nearestToStart[t];
        const bool bNearer = t == 0 || nearestToStart[t - 1] < 0.0 || d < nearestToStart[t - 1];
        const bool bNotAfter = t + 1 == count || nearestToStart[t + 1] < 0.0 || d <= nearestToStart[t + 1];
        if (d < 0.0 || d > kAtWaypoint || !bNearer || !bNotAfter) {
            continue;
        }
        if (lastArrival >= 0.0) {
            figures.vctLaps.push_back(vctTimes[t] - lastArrival);
        }
        lastArrival = vctTimes[t];
    }
    figures.dblMeanObjects = count > 0 ? static_cast<double>(objects) / static_cast<double>(count) : 0.0;
    figures.dblStandingShare =
        objects > 0 ? static_cast<double>(standing) / static_cast<double>(objects) : 0.0;
    figures.dblWaitSeconds = static_cast<double>(standing) * step;
    return figures;
}

}  // namespace

void SimPeerCompare::WriteRoute(std::ostream& out, const RouteTrack& track) const {
    const PeerRoute& route = track.route;
    out << "route " << route.strKind << " at GroundTraffic.txt:" << route.intLine << " ("
        << (route.vctObjects.empty() ? std::string("?") : route.vctObjects[0]) << ", "
        << route.vctWaypoints.size() << " waypoints)\n";
    std::vector<double> distances;
    for (const auto& instant : track.tarvelo.vctInstants) {
        for (const Point& p : instant) {
            double best = -1.0;
            for (const Point& q : track.peer.vctPath) {
                const double d = Distance(p.dblX, p.dblZ, q.dblX, q.dblZ);
                best = best < 0.0 || d < best ? d : best;
            }
            if (best >= 0.0) {
                distances.push_back(best);
            }
        }
    }
    out << "  distance_to_peer_path_m: ";
    if (distances.empty()) {
        out << "none ("
            << (track.peer.vctPath.empty() ? "GroundTraffic drew nothing here" : "no Tarvelo object here")
            << ")\n";
    } else {
        out << "median " << Fixed(Percentile(distances, 0.5), 2) << ", p95 "
            << Fixed(Percentile(distances, 0.95), 2) << ", max " << Fixed(Percentile(distances, 1.0), 2)
            << " (" << distances.size() << " samples)\n";
    }
    const std::pair<double, double> first = track.vctPolyline.front();
    const SideFigures ours = Figures<Side, Point>(track.tarvelo, vctTimes, first);
    const SideFigures theirs = Figures<Side, Point>(track.peer, vctTimes, first);
    auto both = [&out, &ours, &theirs](const char* szName, auto fnValue) {
        out << "  " << szName << ": tarvelo " << fnValue(ours) << ", groundtraffic " << fnValue(theirs)
            << '\n';
    };
    both("objects_mean", [](const SideFigures& f) { return Fixed(f.dblMeanObjects, 2); });
    both("objects_max", [](const SideFigures& f) { return std::to_string(f.ulMaxObjects); });
    both("objects_every_10s", [](const SideFigures& f) {
        std::string text;
        for (std::size_t n : f.vctTimeline) {
            text += (text.empty() ? "" : " ") + std::to_string(n);
        }
        return text;
    });
    both("standing_percent", [](const SideFigures& f) { return Fixed(100.0 * f.dblStandingShare, 1); });
    both("laps", [](const SideFigures& f) { return std::to_string(f.vctLaps.size()); });
    both("lap_median_s", [](const SideFigures& f) {
        return f.vctLaps.empty() ? std::string("-") : Fixed(Percentile(f.vctLaps, 0.5), 1);
    });
    both("waits", [](const SideFigures& f) { return std::to_string(f.intWaits); });
    both("waiting_s", [](const SideFigures& f) { return Fixed(f.dblWaitSeconds, 1); });
    both("pairs_closer_than_2m", [](const SideFigures& f) { return std::to_string(f.intClosePairs); });
}

void SimPeerCompare::Write(std::ostream& out) const {
    const double seconds = vctTimes.empty() ? 0.0 : vctTimes.back();
    for (const Package& package : vctPackages) {
        out << "package: " << package.strName << " (" << Fixed(seconds, 1) << " s, " << vctTimes.size()
            << " samples)\n";
        for (const RouteTrack& track : package.vctRoutes) {
            WriteRoute(out, track);
        }
    }
    const std::vector<simhost::HostedPluginInfo> plugins = simhost::HostedPlugins();
    for (std::size_t i = 0; i < vctFrameMicros.size() && i < plugins.size(); ++i) {
        const std::vector<double>& micros = vctFrameMicros[i];
        double sum = 0.0;
        for (double value : micros) {
            sum += value;
        }
        const double mean = micros.empty() ? 0.0 : sum / static_cast<double>(micros.size());
        out << "frame_time_us: plugin " << plugins[i].id << " " << plugins[i].name << ": mean "
            << Fixed(mean, 1) << ", p95 " << Fixed(Percentile(micros, 0.95), 1) << ", max "
            << Fixed(Percentile(micros, 1.0), 1) << '\n';
    }
}
