#include "anim/GroundAircraft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "anim/Geometry.h"
#include "anim/TerrainProbe.h"
#include "core/XPLMInterface.h"
#include "datarefs/DatarefRegistry.h"

namespace {

// The user's aircraft: position (degrees), height of its reference point above the ground (metres), its half
// span and half length (metres), its velocity in the simulator's local frame (metres a second, x east and
// z south) and its place there (metres).
const char* const kUserDatarefs[] = {
    "sim/flightmodel/position/latitude", "sim/flightmodel/position/longitude",
    "sim/flightmodel/position/y_agl",    "sim/aircraft/view/acf_size_x",
    "sim/aircraft/view/acf_size_z",      "sim/flightmodel/position/local_vx",
    "sim/flightmodel/position/local_vz", "sim/flightmodel/position/local_x",
    "sim/flightmodel/position/local_z"};
enum UserDataref { kLat, kLon, kAgl, kHalfSpan, kHalfLength, kUserVx, kUserVz, kUserX, kUserZ, kUserCount };

// The TCAS target arrays: the slot's transponder id (0: empty), its place in the local frame (metres), its
// velocity there, whether its weight is on its wheels, and its wing span (metres; not every plugin gives it).
const char* const kTcasDatarefs[] = {"sim/cockpit2/tcas/targets/modeS_id",
                                     "sim/cockpit2/tcas/targets/position/x",
                                     "sim/cockpit2/tcas/targets/position/y",
                                     "sim/cockpit2/tcas/targets/position/z",
                                     "sim/cockpit2/tcas/targets/position/vx",
                                     "sim/cockpit2/tcas/targets/position/vz",
                                     "sim/cockpit2/tcas/targets/position/weight_on_wheels",
                                     "sim/cockpit2/tcas/targets/wake/wing_span_m"};
enum TcasDataref { kId, kX, kY, kZ, kVx, kVz, kWeightOnWheels, kSpan, kTcasCount };

// Per multiplayer slot: its place in the local frame (metres), velocity, and how far its gear is down.
const char* const kSlotSuffixes[] = {"_x", "_y", "_z", "_v_x", "_v_z", "_gear_deploy"};
enum SlotDataref { kSlotX, kSlotY, kSlotZ, kSlotVx, kSlotVz, kSlotGear, kSlotCount };

// A gear leg at least this far down counts as down.
constexpr float kGearDown = 0.5f;

struct Handles {
    unsigned uGeneration = 0;  // DatarefGeneration() they were found in
    XPLMDataRef user[kUserCount] = {};
    XPLMDataRef tcas[kTcasCount] = {};
    XPLMDataRef slots[kMultiplayerSlots][kSlotCount] = {};
};

// The handles, looked up again only when datarefs may have come or gone: a plugin publishing TCAS targets
// may start after this one.
const Handles& Find() {
    static Handles handles;
    if (handles.uGeneration == DatarefGeneration()) {
        return handles;
    }
    for (int i = 0; i < kUserCount; ++i) {
        handles.user[i] = GetDref(kUserDatarefs[i]);
    }
    for (int i = 0; i < kTcasCount; ++i) {
        handles.tcas[i] = GetDref(kTcasDatarefs[i]);
    }
    for (int plane = 0; plane < kMultiplayerSlots; ++plane) {
        const std::string strPrefix = "sim/multiplayer/position/plane" + std::to_string(plane + 1);
        for (int i = 0; i < kSlotCount; ++i) {
            handles.slots[plane][i] = GetDref(strPrefix + kSlotSuffixes[i]);
        }
    }
    handles.uGeneration = DatarefGeneration();
    return handles;
}

double HalfSizeOr(double dblHalfSize) {
    return dblHalfSize > 0.0 && std::isfinite(dblHalfSize) ? dblHalfSize : kDefaultAircraftHalfSize;
}

// Takes an aircraft's place and velocity in the simulator's local frame; false for no finite place.
bool InLocalFrame(double dblX, double dblY, double dblZ, double dblVx, double dblVz,
                  GroundAircraft* pAircraft) {
    if (!std::isfinite(dblX) || !std::isfinite(dblY) || !std::isfinite(dblZ)) {
        return false;
    }
    pAircraft->dblSimX = dblX;
    pAircraft->dblSimY = dblY;
    pAircraft->dblSimZ = dblZ;
    pAircraft->dblEast = std::isfinite(dblVx) ? dblVx : 0.0;
    pAircraft->dblNorth = std::isfinite(dblVz) ? -dblVz : 0.0;
    return true;
}

// Places an aircraft given in the simulator's local frame; false for no finite place.
bool FromLocal(double dblX, double dblY, double dblZ, double dblVx, double dblVz, GroundAircraft* pAircraft,
               double* dblAlt) {
    if (!InLocalFrame(dblX, dblY, dblZ, dblVx, dblVz, pAircraft)) {
        return false;
    }
    XPLMLocalToWorld(dblX, dblY, dblZ, &pAircraft->dblLat, &pAircraft->dblLon, dblAlt);
    return std::isfinite(pAircraft->dblLat) && std::isfinite(pAircraft->dblLon);
}

// An aircraft of another source already listed stands where this one does. Each source is read whole
// before the next, so only the first intOthers entries (those listed before this source) need a look: a
// source of 63 targets costs 63 tests, not 63 squared.
inline bool Listed(const std::vector<GroundAircraft>& vctList, std::size_t intOthers, double dblSimX,
                   double dblSimZ) {
    for (std::size_t i = 0; i < intOthers; ++i) {
        const GroundAircraft& other = vctList[i];
        const double dblX = other.dblSimX - dblSimX;
        const double dblZ = other.dblSimZ - dblSimZ;
        double dblLat = 0.0, dblLon = 0.0;
        // A target with no place on earth is no aircraft at all.
        if (dblX * dblX + dblZ * dblZ < kSameAircraftDistance * kSameAircraftDistance &&
            PlaceOnEarth(other, &dblLat, &dblLon)) {
            return true;
        }
    }
    return false;
}

void ReadUser(const Handles& h, std::vector<GroundAircraft>* pList) {
    const double dblAgl = ReadDatarefValue(h.user[kAgl]);
    if (!(dblAgl <= kFlyingHeight)) {
        return;  // flying, or no number: in no one's way
    }
    GroundAircraft aircraft;
    aircraft.dblLat = ReadDatarefValue(h.user[kLat]);
    aircraft.dblLon = ReadDatarefValue(h.user[kLon]);
    if (!std::isfinite(aircraft.dblLat) || !std::isfinite(aircraft.dblLon)) {
        return;
    }
    const double dblVx = ReadDatarefValue(h.user[kUserVx]);
    const double dblVz = ReadDatarefValue(h.user[kUserVz]);
    aircraft.dblEast = std::isfinite(dblVx) ? dblVx : 0.0;
    aircraft.dblNorth = std::isfinite(dblVz) ? -dblVz : 0.0;
    aircraft.dblHalfSize =
        HalfSizeOr(std::max(ReadDatarefValue(h.user[kHalfSpan]), ReadDatarefValue(h.user[kHalfLength])));
    aircraft.dblSimX = ReadDatarefValue(h.user[kUserX]);
    aircraft.dblSimZ = ReadDatarefValue(h.user[kUserZ]);
    aircraft.source = AircraftSource::User;
    pList->push_back(aircraft);
}

void ReadTcas(const Handles& h, std::vector<GroundAircraft>* pList) {
    for (int i = 0; i < kWeightOnWheels + 1; ++i) {
        if (h.tcas[i] == nullptr) {
            return;  // no TCAS targets in this simulator
        }
    }
    static std::array<int, kTcasSlots> ids, wheels;
    static std::array<float, kTcasSlots> x, y, z, vx, vz, span;
    // Every slot is looked at, not only the first tcas_num_acf: a plugin filling the arrays need not keep
    // its targets together.
    const int intCount = std::clamp(XPLMGetDatavi(h.tcas[kId], ids.data(), 0, kTcasSlots), 0, kTcasSlots);
    if (intCount <= 1) {
        return;  // slot 0 is the user's own aircraft
    }
    XPLMGetDatavi(h.tcas[kWeightOnWheels], wheels.data(), 0, intCount);
    XPLMGetDatavf(h.tcas[kX], x.data(), 0, intCount);
    XPLMGetDatavf(h.tcas[kY], y.data(), 0, intCount);
    XPLMGetDatavf(h.tcas[kZ], z.data(), 0, intCount);
    XPLMGetDatavf(h.tcas[kVx], vx.data(), 0, intCount);
    XPLMGetDatavf(h.tcas[kVz], vz.data(), 0, intCount);
    const bool bSpan = h.tcas[kSpan] != nullptr && XPLMGetDatavf(h.tcas[kSpan], span.data(), 0, intCount) > 0;
    const std::size_t intOthers = pList->size();
    for (int i = 1; i < intCount; ++i) {
        if (ids[i] == 0 || wheels[i] == 0) {
            continue;
        }
        // Filled in place: this runs for every target every frame.
        GroundAircraft& aircraft = pList->emplace_back();
        aircraft.bPlaced = false;  // most are far from every route: placed in degrees only when near one
        aircraft.dblHalfSize = HalfSizeOr(bSpan ? 0.5 * static_cast<double>(span[i]) : 0.0);
        aircraft.source = AircraftSource::Tcas;
        if (!InLocalFrame(x[i], y[i], z[i], vx[i], vz[i], &aircraft) ||
            Listed(*pList, intOthers, aircraft.dblSimX, aircraft.dblSimZ)) {
            pList->pop_back();
        }
    }
}

void ReadMultiplayer(const Handles& h, std::vector<GroundAircraft>* pList) {
    const std::size_t intOthers = pList->size();
    for (const auto& slot : h.slots) {
        if (slot[kSlotX] == nullptr || slot[kSlotZ] == nullptr || slot[kSlotGear] == nullptr) {
            continue;
        }
        float fltGear = 0.0f;
        if (XPLMGetDatavf(slot[kSlotGear], &fltGear, 0, 1) != 1 || !(fltGear >= kGearDown)) {
            continue;  // gear up (or an empty slot): flying
        }
        const double dblX = ReadDatarefValue(slot[kSlotX]);
        const double dblY = ReadDatarefValue(slot[kSlotY]);
        const double dblZ = ReadDatarefValue(slot[kSlotZ]);
        GroundAircraft aircraft;
        double dblAlt = 0.0;
        if (!FromLocal(dblX, dblY, dblZ, ReadDatarefValue(slot[kSlotVx]), ReadDatarefValue(slot[kSlotVz]),
                       &aircraft, &dblAlt)) {
            continue;
        }
        const double dblGround = dblGetTerrainMSL(aircraft.dblLat, aircraft.dblLon, static_cast<int>(dblAlt));
        if (!(dblAlt - dblGround <= kFlyingHeight)) {
            continue;
        }
        aircraft.dblHalfSize = kDefaultAircraftHalfSize;
        aircraft.source = AircraftSource::Multiplayer;
        if (!Listed(*pList, intOthers, aircraft.dblSimX, aircraft.dblSimZ)) {
            pList->push_back(aircraft);
        }
    }
}

// How often the aircraft were read: a new reading is placed anew.
unsigned uReads = 0;

}  // namespace

bool PlaceOnEarth(const GroundAircraft& aircraft, double* dblLat, double* dblLon) {
    if (aircraft.bPlaced) {
        *dblLat = aircraft.dblLat;
        *dblLon = aircraft.dblLon;
        return true;
    }
    double dblAlt = 0.0;
    XPLMLocalToWorld(aircraft.dblSimX, aircraft.dblSimY, aircraft.dblSimZ, dblLat, dblLon, &dblAlt);
    return std::isfinite(*dblLat) && std::isfinite(*dblLon);
}

const std::vector<GroundAircraft>& AircraftOnTheGround() {
    static std::vector<GroundAircraft> vctPlaced;
    static unsigned uPlacedRead = 0;
    const std::vector<GroundAircraft>& vctList = AircraftOnTheGroundUnplaced();
    if (uPlacedRead == uReads) {
        return vctPlaced;  // placed from this very reading
    }
    uPlacedRead = uReads;
    vctPlaced.clear();
    for (GroundAircraft aircraft : vctList) {
        if (PlaceOnEarth(aircraft, &aircraft.dblLat, &aircraft.dblLon)) {
            aircraft.bPlaced = true;
            vctPlaced.push_back(aircraft);
        }
    }
    return vctPlaced;
}

const std::vector<GroundAircraft>& AircraftOnTheGroundUnplaced() {
    static std::vector<GroundAircraft> vctList;
    static long lngReadInFrame = -1;
    const long lngFrame = PluginActivationWork().Frame();
    if (lngFrame == lngReadInFrame) {
        return vctList;
    }
    lngReadInFrame = lngFrame;
    ++uReads;
    vctList.clear();
    vctList.reserve(1 + kTcasSlots + kMultiplayerSlots);
    const Handles& h = Find();
    ReadUser(h, &vctList);
    ReadTcas(h, &vctList);
    ReadMultiplayer(h, &vctList);
    return vctList;
}
