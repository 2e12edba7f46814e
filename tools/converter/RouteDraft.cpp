#include "tools/converter/RouteDraft.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>

#include "anim/Geometry.h"
#include "common/NumParse.h"

namespace tvoconv {

namespace {

// How far before the first waypoint a loop starts when it must hold there first, metres: far enough for
// the plugin to see a waypoint ahead, too short to be seen.
constexpr double kLoopLeadIn = 1.0;
// A train starts with its lead car its length and a metre along its route; the curve into the first
// waypoint starts no later than half way along the lead-in. So the lead-in is twice that, and a metre more.
double TrainLeadIn(double dblTrainLength) {
    return 2.0 * (dblTrainLength + 1.0) + 1.0;
}
// A leg shorter than this is a repeated waypoint, not a place to start from, metres.
constexpr double kShortestLeadInLeg = 0.3;
// How far before a waypoint where an object turns about it holds that waypoint's pause, metres.
constexpr double kBeforeTurnAbout = 0.2;

std::string FormatCoordinate(double dblValue) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::showpoint << std::setprecision(12) << dblValue;
    return out.str();
}

// One point the written route passes, in order, with what the object does there.
struct Stop {
    double dblLat = 0.0;
    double dblLon = 0.0;
    std::size_t ulLine = 0;       // the input line it comes from
    int intPause = 0;             // seconds
    std::size_t ulPauseLine = 0;  // 0: no WAIT line
    bool bReverse = false;        // the leg from here is driven backwards
    std::size_t ulReverseLine = 0;
    const std::vector<ObjectsLine>* pComments = nullptr;  // written after it
};

bool Holds(const Stop& stop) {
    return stop.ulPauseLine != 0 && stop.intPause > 0;
}

Stop StopAt(const DraftWaypoint& wp, bool bWayBack) {
    Stop stop;
    stop.dblLat = wp.dblLat;
    stop.dblLon = wp.dblLon;
    stop.ulLine = wp.ulLine;
    stop.intPause = wp.intPause;
    stop.ulPauseLine = wp.ulPauseLine;
    if (!bWayBack) {
        stop.bReverse = wp.bBackup;
        stop.ulReverseLine = wp.ulBackupLine;
        stop.pComments = &wp.vctAfter;
    }
    return stop;
}

std::vector<Stop> StopsOf(const RouteDraft& route) {
    std::vector<Stop> vctStops;
    for (const DraftWaypoint& wp : route.vctWaypoints) {
        vctStops.push_back(StopAt(wp, false));
    }
    // GroundTraffic turns at the last waypoint and drives every waypoint again back to the first; the
    // plugin's loop then closes from the second waypoint to the first, where the object turns again.
    if (route.bReverse && route.kind != RouteKind::Highway) {
        for (std::size_t i = route.vctWaypoints.size() - 1; i-- > 1;) {
            vctStops.push_back(StopAt(route.vctWaypoints[i], true));
        }
    }
    return vctStops;
}

// A point the converter adds dblMetres before stop to, on the straight line from stop from, driven as the
// leg from stop from is.
Stop PointBefore(const Stop& from, const Stop& to, double dblLegLength, double dblMetres) {
    const double t = dblMetres / dblLegLength;
    Stop stop;
    stop.dblLat = to.dblLat + (from.dblLat - to.dblLat) * t;
    stop.dblLon = to.dblLon + (from.dblLon - to.dblLon) * t;
    stop.ulLine = to.ulLine;
    stop.bReverse = from.bReverse;
    stop.ulReverseLine = from.ulReverseLine;
    return stop;
}

double LegLength(const Stop& from, const Stop& to) {
    return GetWorldDistance(from.dblLat, from.dblLon, to.dblLat, to.dblLon);
}

// The plugin starts an object at its route's first waypoint already moving, and holds an object only at a
// waypoint ahead of it; it also holds a loop's last waypoint twice (once at the waypoint, once as the loop
// closes). So a loop whose first or last stop pauses starts on its last straight line instead, a metre
// before its first waypoint, and ends a metre before that start: both points lie on the line the object
// drives anyway, the first pause is held before the object leaves, and the last waypoint is an ordinary
// one. A train, which starts with its lead car its length ahead of the route's start, starts twice its
// length further back, and comes back to that start, since a train's route does not close.
std::vector<Stop> WithLeadIn(const RouteDraft& route, std::vector<Stop> vctStops) {
    const bool bTrain = route.kind == RouteKind::Train;
    const bool bNeeded = bTrain ? Holds(vctStops.front()) : Holds(vctStops.front()) || Holds(vctStops.back());
    if (route.kind == RouteKind::Highway || !bNeeded) {
        return vctStops;
    }
    // The last leg of some length that ends where the route starts; legs of repeated waypoints after it
    // are driven after the start instead.
    const std::size_t m = vctStops.size();
    for (std::size_t k = m; k-- > 0;) {
        const Stop& from = vctStops[k];
        const Stop& to = vctStops[(k + 1) % m];
        const double dblLength = LegLength(from, to);
        if (dblLength < kShortestLeadInLeg) {
            continue;
        }
        const double dblBack = bTrain ? std::min(TrainLeadIn(route.dblTrainLength), dblLength * 0.9)
                                      : std::min(kLoopLeadIn, dblLength / 3.0);
        const Stop start = PointBefore(from, to, dblLength, dblBack);
        std::vector<Stop> vctLed{start};
        vctLed.insert(vctLed.end(), vctStops.begin() + static_cast<std::ptrdiff_t>(k + 1), vctStops.end());
        vctLed.insert(vctLed.end(), vctStops.begin(), vctStops.begin() + static_cast<std::ptrdiff_t>(k + 1));
        vctLed.push_back(bTrain ? start : PointBefore(from, to, dblLength, 2.0 * dblBack));
        return vctLed;
    }
    return vctStops;  // every waypoint on one spot: nowhere to start from but there
}

// Where an object starts or stops driving backwards the plugin turns it about at once and holds nothing. A
// pause there is held just before, still driving as it arrived; GroundTraffic's object also waits
// facing the way it came before it backs up.
std::vector<Stop> WithPausesBeforeTurnsAbout(std::vector<Stop> vctStops, bool bLoop) {
    std::vector<Stop> vctHeld;
    for (std::size_t i = 0; i < vctStops.size(); ++i) {
        Stop& stop = vctStops[i];
        const Stop* pBefore = i > 0 ? &vctStops[i - 1] : bLoop ? &vctStops.back() : nullptr;
        if (pBefore != nullptr && Holds(stop) && pBefore->bReverse != stop.bReverse) {
            const double dblLength = LegLength(*pBefore, stop);
            if (dblLength >= kShortestLeadInLeg) {
                Stop held =
                    PointBefore(*pBefore, stop, dblLength, std::min(kBeforeTurnAbout, dblLength / 3.0));
                held.intPause = stop.intPause;
                held.ulPauseLine = stop.ulPauseLine;
                vctHeld.push_back(held);
                stop.ulPauseLine = 0;
            }
        }
        vctHeld.push_back(stop);
    }
    return vctHeld;
}

void WriteStop(const Stop& stop, double dblSpeed, std::vector<ObjectsLine>& vctLines) {
    if (stop.ulPauseLine != 0) {
        vctLines.push_back(ObjectsLine{"WAIT," + std::to_string(stop.intPause), stop.ulPauseLine});
    }
    if (stop.bReverse) {
        vctLines.push_back(ObjectsLine{"REVERSE,", stop.ulReverseLine});
    }
    vctLines.push_back(ObjectsLine{WaypointLine(stop.dblLat, stop.dblLon, dblSpeed), stop.ulLine});
    if (stop.pComments != nullptr) {
        vctLines.insert(vctLines.end(), stop.pComments->begin(), stop.pComments->end());
    }
}

void WarnAboutReverse(const RouteDraft& route, LineWarnings& vctWarnings) {
    if (!route.bReverse) {
        return;
    }
    if (route.kind == RouteKind::Highway) {
        vctWarnings.emplace_back(route.ulReverseLine,
                                 "'reverse' in a highway is left out: a highway's traffic drives one way.");
        return;
    }
    const bool bBackup = std::any_of(route.vctWaypoints.begin(), route.vctWaypoints.end(),
                                     [](const DraftWaypoint& wp) { return wp.bBackup; });
    if (bBackup) {
        vctWarnings.emplace_back(
            route.ulReverseLine,
            "GroundTraffic does not allow 'backup' in a route with 'reverse'; the way back is "
            "driven forwards.");
    }
}

}  // namespace

std::string WaypointLine(double dblLat, double dblLon, double dblSpeed) {
    return "WP," + FormatCoordinate(dblLat) + "," + FormatCoordinate(dblLon) + "," +
           std::to_string(TruncateToInt(dblSpeed));
}

std::vector<ObjectsLine> WriteRoute(const RouteDraft& route, LineWarnings& vctWarnings) {
    std::vector<ObjectsLine> vctLines = route.vctHead;
    WarnAboutReverse(route, vctWarnings);
    if (route.vctWaypoints.empty()) {
        return vctLines;
    }
    std::vector<Stop> vctStops = StopsOf(route);
    if (route.kind != RouteKind::Highway) {
        vctStops =
            WithPausesBeforeTurnsAbout(WithLeadIn(route, std::move(vctStops)), route.kind == RouteKind::Loop);
    }
    for (const Stop& stop : vctStops) {
        WriteStop(stop, route.dblSpeed, vctLines);
    }
    return vctLines;
}

double PathLength(const RouteDraft& route) {
    double dblLength = 0.0;
    for (std::size_t i = 1; i < route.vctWaypoints.size(); ++i) {
        const DraftWaypoint& a = route.vctWaypoints[i - 1];
        const DraftWaypoint& b = route.vctWaypoints[i];
        dblLength += GetWorldDistance(a.dblLat, a.dblLon, b.dblLat, b.dblLon);
    }
    return dblLength;
}

}  // namespace tvoconv
