// The simulator's datarefs that plugins written for X-Plane 11 read besides those Tarvelo reads: the
// aircraft's local position, velocity and gear, the 19 other aircraft's slots, the drawing pass, the
// daylight and the rendering settings. Their values are those of a quiet day: no other aircraft, full
// daylight, the normal drawing pass, settings at their defaults.
#include <cstdint>
#include <string>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

struct PeerDatarefDef {
    const char* szName;
    XPLMDataTypeID intType;
    double dblDefault;
};

const PeerDatarefDef kPeerDatarefs[] = {
    // metres, the local frame; X-Plane answers these in float as well (plugins for X-Plane 10 read them so)
    {"sim/flightmodel/position/local_x", xplmType_Float | xplmType_Double, 0.0},
    {"sim/flightmodel/position/local_y", xplmType_Float | xplmType_Double, 0.0},
    {"sim/flightmodel/position/local_z", xplmType_Float | xplmType_Double, 0.0},
    {"sim/flightmodel/position/local_vx", xplmType_Float, 0.0},  // metres a second
    {"sim/flightmodel/position/local_vz", xplmType_Float, 0.0},
    {"sim/flightmodel/position/psi", xplmType_Float, 0.0},             // degrees true
    {"sim/aircraft/parts/acf_gear_deploy", xplmType_FloatArray, 1.0},  // the user's gear: down
    {"sim/graphics/view/world_render_type", xplmType_Int, 0.0},        // 0: the normal pass, not a reflection
    {"sim/graphics/scenery/percent_lights_on", xplmType_Float, 0.0},
    {"sim/private/controls/reno/LOD_bias_rat", xplmType_Float, 1.0},
    {"sim/private/controls/reno/draw_cars_05", xplmType_Int, 5.0},  // the "number of cars" at its most
};

constexpr int kOtherAircraft = 19;  // the multiplayer slots of X-Plane 11, plane1 to plane19
// Per slot, as X-Plane 11 publishes them: the position in the local frame (metres, double), the velocity
// across the ground (metres a second), the heading (degrees) and how far each gear leg is down.
const struct {
    const char* szSuffix;
    XPLMDataTypeID intType;
} kPlaneSlots[] = {
    {"_x", xplmType_Double},
    {"_y", xplmType_Double},
    {"_z", xplmType_Double},
    {"_v_x", xplmType_Float},
    {"_v_z", xplmType_Float},
    {"_psi", xplmType_Float},
    {"_gear_deploy", xplmType_FloatArray},
};

// The TCAS target arrays of X-Plane 11.50 and later, 64 slots (slot 0 the user's aircraft; a modeS_id of 0 an
// empty slot), and the number of slots in use. All empty until a test or --traffic fills them.
constexpr std::size_t kTcasSlots = 64;
const struct {
    const char* szName;
    XPLMDataTypeID intType;
} kTcasArrays[] = {
    {"sim/cockpit2/tcas/targets/modeS_id", xplmType_IntArray},
    {"sim/cockpit2/tcas/targets/position/x", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/y", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/z", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/vx", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/vz", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/psi", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/lat", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/lon", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/ele", xplmType_FloatArray},
    {"sim/cockpit2/tcas/targets/position/weight_on_wheels", xplmType_IntArray},
    {"sim/cockpit2/tcas/targets/wake/wing_span_m", xplmType_FloatArray},
};

// Table indices of the aircraft's position datarefs, found once at install: a frame looks nothing up by name.
struct AircraftIndices {
    std::uint32_t lat = 0, lon = 0, elevation = 0;
    std::uint32_t x = 0, y = 0, z = 0, vx = 0, vz = 0;
};
AircraftIndices& Indices() {
    static AircraftIndices indices;
    return indices;
}

std::uint32_t IndexOf(const char* szName) {
    return St().mapDatarefByName.at(szName);
}

}  // namespace

// The local position follows the aircraft's latitude, longitude and elevation, through the reference point
// of this frame; the velocity is the last frame's motion (metres a second; none in a frame of no time).
void UpdateAircraftLocalPosition(float fltDt) {
    State& s = St();
    const AircraftIndices& at = Indices();
    auto& table = s.dqDatarefs;
    double x = 0.0, y = 0.0, z = 0.0;
    XPLMWorldToLocal(table[at.lat].dblValue, table[at.lon].dblValue, table[at.elevation].dblValue, &x, &y,
                     &z);
    if (fltDt > 0.0f) {
        table[at.vx].dblValue = static_cast<float>((x - table[at.x].dblValue) / static_cast<double>(fltDt));
        table[at.vz].dblValue = static_cast<float>((z - table[at.z].dblValue) / static_cast<double>(fltDt));
    }
    table[at.x].dblValue = x;
    table[at.y].dblValue = y;
    table[at.z].dblValue = z;
}

void InstallPeerDatarefs() {
    for (const PeerDatarefDef& def : kPeerDatarefs) {
        AddReadOnlySimDataref(def.szName, def.intType, def.dblDefault);
    }
    for (int plane = 1; plane <= kOtherAircraft; ++plane) {
        const std::string prefix = "sim/multiplayer/position/plane" + std::to_string(plane);
        for (const auto& slot : kPlaneSlots) {
            AddReadOnlySimDataref(prefix + slot.szSuffix, slot.intType, 0.0);
        }
    }
    for (const auto& array : kTcasArrays) {
        AddReadOnlySimArray(array.szName, array.intType, kTcasSlots);
    }
    AddReadOnlySimDataref("sim/cockpit2/tcas/indicators/tcas_num_acf", xplmType_Int, 1.0);
    AircraftIndices& indices = Indices();
    indices.lat = IndexOf("sim/flightmodel/position/latitude");
    indices.lon = IndexOf("sim/flightmodel/position/longitude");
    indices.elevation = IndexOf("sim/flightmodel/position/elevation");
    indices.x = IndexOf("sim/flightmodel/position/local_x");
    indices.y = IndexOf("sim/flightmodel/position/local_y");
    indices.z = IndexOf("sim/flightmodel/position/local_z");
    indices.vx = IndexOf("sim/flightmodel/position/local_vx");
    indices.vz = IndexOf("sim/flightmodel/position/local_vz");
}

}  // namespace detail
}  // namespace simhost
