// Terrain: a flat or test-given height field, and the probes that query it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

bool LiveProbe(XPLMProbeRef probe, std::uint32_t& ulIndex) {
    State& s = St();
    if (!DecodeHandle(probe, HandleKind::Probe, s.ulProbeBase + s.dqProbesLive.size(), ulIndex) ||
        ulIndex < s.ulProbeBase || !s.dqProbesLive[ulIndex - s.ulProbeBase]) {
        ++s.counts.apiMisuses;  // null, unknown, or destroyed before
        return false;
    }
    ulIndex -= s.ulProbeBase;  // its place in the table
    return true;
}

double GroundHeight(double dblLat, double dblLon) {
    const State& s = St();
    return s.fnTerrain ? s.fnTerrain(dblLat, dblLon) : s.dblTerrainElevation;
}

// Outside the loaded area the probe meets the 0 MSL sphere.
bool OutsideLoadedArea(double dblLat, double dblLon) {
    const State& s = St();
    if (!(s.dblLoadedRadius > 0.0)) {
        return false;
    }
    double dblX = 0.0, dblY = 0.0, dblZ = 0.0, dblAircraftX = 0.0, dblAircraftZ = 0.0;
    XPLMWorldToLocal(dblLat, dblLon, 0.0, &dblX, &dblY, &dblZ);
    XPLMWorldToLocal(GetDataref("sim/flightmodel/position/latitude"),
                     GetDataref("sim/flightmodel/position/longitude"), 0.0, &dblAircraftX, &dblY,
                     &dblAircraftZ);
    return std::hypot(dblX - dblAircraftX, dblZ - dblAircraftZ) > s.dblLoadedRadius;
}

// The surface's normal in local coordinates (x east, y up, z south) from its heights a metre either way;
// level ground, a deck and the sphere give straight up.
void TerrainNormal(float fltX, float fltZ, double dblHeight, float* fltNormal) {
    if (!St().fnTerrain) {
        return;  // level ground and level decks
    }
    auto HeightAt = [](double dblX, double dblZ) {
        double dblLat = 0.0, dblLon = 0.0, dblAlt = 0.0;
        XPLMLocalToWorld(dblX, 0.0, dblZ, &dblLat, &dblLon, &dblAlt);
        return TerrainHeight(dblLat, dblLon);
    };
    const double dblX = fltX;
    const double dblZ = fltZ;
    double dblSlopeX = (HeightAt(dblX + 1.0, dblZ) - HeightAt(dblX - 1.0, dblZ)) / 2.0;
    double dblSlopeZ = (HeightAt(dblX, dblZ + 1.0) - HeightAt(dblX, dblZ - 1.0)) / 2.0;
    // A step (a deck's edge) is no slope: the probe stands on one side of it.
    if (std::fabs(HeightAt(dblX + 1.0, dblZ) - dblHeight) > 5.0 ||
        std::fabs(HeightAt(dblX - 1.0, dblZ) - dblHeight) > 5.0) {
        dblSlopeX = 0.0;
    }
    if (std::fabs(HeightAt(dblX, dblZ + 1.0) - dblHeight) > 5.0 ||
        std::fabs(HeightAt(dblX, dblZ - 1.0) - dblHeight) > 5.0) {
        dblSlopeZ = 0.0;
    }
    const double dblLength = std::sqrt(dblSlopeX * dblSlopeX + 1.0 + dblSlopeZ * dblSlopeZ);
    fltNormal[0] = static_cast<float>(-dblSlopeX / dblLength);
    fltNormal[1] = static_cast<float>(1.0 / dblLength);
    fltNormal[2] = static_cast<float>(-dblSlopeZ / dblLength);
}

}  // namespace

// The tallest surface over the point: the ground, or a deck above it.
double TerrainHeight(double dblLat, double dblLon) {
    if (OutsideLoadedArea(dblLat, dblLon)) {
        return 0.0;
    }
    double dblHeight = GroundHeight(dblLat, dblLon);
    for (const TerrainDeck& deck : St().vctDecks) {
        if (dblLat >= deck.dblSouth && dblLat <= deck.dblNorth && dblLon >= deck.dblWest &&
            dblLon <= deck.dblEast) {
            dblHeight = std::max(dblHeight, deck.dblHeight);
        }
    }
    return dblHeight;
}

}  // namespace detail

void SetTerrainElevation(double dblMetres) {
    detail::State& s = detail::St();
    s.dblTerrainElevation = dblMetres;
    s.fnTerrain = nullptr;
    s.vctDecks.clear();
    s.dblLoadedRadius = 0.0;
}

void AddTerrainDeck(const TerrainDeck& deck) {
    detail::St().vctDecks.push_back(deck);
}

void SetLoadedTerrainRadius(double dblMetres) {
    detail::St().dblLoadedRadius = dblMetres;
}

void SetTerrainFunction(std::function<double(double dblLat, double dblLon)> fnHeightMsl) {
    detail::St().fnTerrain = std::move(fnHeightMsl);
}

void SetProbeCost(double dblMicroseconds) {
    detail::St().dblProbeCostMicros = dblMicroseconds;
}

}  // namespace simhost

XPLM_API XPLMProbeRef XPLMCreateProbe(XPLMProbeType inProbeType) {
    using namespace simhost::detail;
    State& s = St();
    if (inProbeType != xplm_ProbeY) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    SpendCost(s.costs.dblProbeCreateMicros);
    try {
        const auto index = static_cast<std::uint32_t>(s.ulProbeBase + s.dqProbesLive.size());
        s.dqProbesLive.push_back(true);
        ++s.counts.probesCreated;
        ++s.counts.probesLive;
        return MakeHandle(HandleKind::Probe, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMDestroyProbe(XPLMProbeRef inProbe) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!LiveProbe(inProbe, index)) {
        return;
    }
    s.dqProbesLive[index] = false;
    --s.counts.probesLive;
    // Destroyed probes leave from the front, so that probing again and again keeps the table small.
    while (!s.dqProbesLive.empty() && !s.dqProbesLive.front()) {
        s.dqProbesLive.pop_front();
        ++s.ulProbeBase;
    }
}

// A vertical probe through local (x, z): on a hit the record holds that point on the terrain. On a miss or
// an error the record is left as the caller filled it, as the simulator gives no location then.
XPLM_API XPLMProbeResult XPLMProbeTerrainXYZ(XPLMProbeRef inProbe, float inX, float inY, float inZ,
                                             XPLMProbeInfo_t* outInfo) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    if (!LiveProbe(inProbe, index)) {
        return xplm_ProbeError;
    }
    if (outInfo == nullptr || outInfo->structSize != static_cast<int>(sizeof(XPLMProbeInfo_t))) {
        ++s.counts.apiMisuses;
        return xplm_ProbeError;
    }
    ++s.counts.probeCalls;
    SpendCost(s.dblProbeCostMicros);
    SpendHostTime(s.faults.dblHostProbeMicros);
    if (s.dblProbeCostMicros < simhost::kNominalProbeMicros) {
        // A probe is never free in X-Plane: the budget sees it at its nominal cost, the host does not wait.
        St().intModelledNanos +=
            static_cast<std::int64_t>((simhost::kNominalProbeMicros - s.dblProbeCostMicros) * 1000.0);
    }
    if (s.faults.probeResult != xplm_ProbeHitTerrain) {
        return s.faults.probeResult;
    }
    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
    XPLMLocalToWorld(inX, inY, inZ, &lat, &lon, &alt);
    double height = 0.0;
    try {
        height = s.faults.terrainIsNaN ? std::numeric_limits<double>::quiet_NaN() : TerrainHeight(lat, lon);
    } catch (...) {
        ReportCallbackException("terrain height function");
        return xplm_ProbeError;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    XPLMWorldToLocal(lat, lon, height, &x, &y, &z);
    outInfo->locationX = inX;
    outInfo->locationY = static_cast<float>(y);
    outInfo->locationZ = inZ;
    float fltNormal[3] = {0.0f, 1.0f, 0.0f};
    try {
        if (!s.faults.terrainIsNaN) {
            TerrainNormal(inX, inZ, height, fltNormal);
        }
    } catch (...) {
        ReportCallbackException("terrain height function");
        return xplm_ProbeError;
    }
    outInfo->normalX = fltNormal[0];
    outInfo->normalY = fltNormal[1];
    outInfo->normalZ = fltNormal[2];
    outInfo->velocityX = 0.0f;
    outInfo->velocityY = 0.0f;
    outInfo->velocityZ = 0.0f;
    outInfo->is_wet = 0;
    return xplm_ProbeHitTerrain;
}
