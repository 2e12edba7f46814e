// The aircraft on the ground that traffic stops for: the user's, and every other one the simulator publishes,
// read once a frame for all packages.
//
// Other aircraft come from two places. X-Plane 11.50 and later publish AI and plugin traffic in the TCAS
// target arrays (sim/cockpit2/tcas/targets/..., slot 0 being the user, a modeS_id of 0 an empty slot);
// plugins written for older versions fill the 19 multiplayer slots (sim/multiplayer/position/planeN_...).
// A plugin may fill both with the same aircraft, so one found within kSameAircraftDistance of one already
// listed is that one. Where a dataref is missing (X-Plane 11 before TCAS targets) its source is simply
// absent.
//
// A TCAS target is on the ground while its weight is on its wheels; a multiplayer aircraft while its gear is
// down and its reference point within kFlyingHeight of the terrain under it. The TCAS arrays give a target's
// wing span where the plugin publishes one; its length is taken to be the same (true enough of airliners).
// An aircraft of no known size has kDefaultAircraftHalfSize.
#pragma once

#include <vector>

enum class AircraftSource { User, Tcas, Multiplayer };

struct GroundAircraft {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
    double dblEast = 0.0;  // velocity over the ground, metres a second
    double dblNorth = 0.0;
    double dblHalfSize = 0.0;  // metres: the larger of half span and half length
    double dblSimX = 0.0;  // the simulator's local frame, metres (east, south): to tell one published twice
    double dblSimY = 0.0;
    double dblSimZ = 0.0;
    AircraftSource source = AircraftSource::User;
    bool bPlaced = true;  // dblLat and dblLon hold its place (see AircraftOnTheGroundUnplaced)
};

// Two aircraft of different sources closer than this (metres) are one aircraft published twice. Targets of
// one source are never taken for one another: two aircraft may well stand nose to tail.
constexpr double kSameAircraftDistance = 3.0;
// The TCAS arrays' slots, and the multiplayer slots (plane1 to plane19).
constexpr int kTcasSlots = 64;
constexpr int kMultiplayerSlots = 19;

// The aircraft on the ground this frame; read at the first call of a frame, the same list after that.
const std::vector<GroundAircraft>& AircraftOnTheGround();

// The same aircraft, but TCAS targets are not yet placed in degrees (bPlaced false, only the simulator's
// local frame): a reader that looks closely at the few near it tests the local frame first and places only
// those with PlaceOnEarth, instead of converting all 63 every frame.
const std::vector<GroundAircraft>& AircraftOnTheGroundUnplaced();
// The aircraft's latitude and longitude; false where it has no finite place (AircraftOnTheGround leaves
// such a target out).
bool PlaceOnEarth(const GroundAircraft& aircraft, double* dblLat, double* dblLon);
