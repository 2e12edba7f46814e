// Terrain: a flat or test-given height field, and the probes that query it.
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

double TerrainHeight(double dblLat, double dblLon) {
    const State& s = St();
    return s.fnTerrain ? s.fnTerrain(dblLat, dblLon) : s.dblTerrainElevation;
}

}  // namespace

}  // namespace detail

void SetTerrainElevation(double dblMetres) {
    detail::State& s = detail::St();
    s.dblTerrainElevation = dblMetres;
    s.fnTerrain = nullptr;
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
    outInfo->normalX = 0.0f;
    outInfo->normalY = 1.0f;
    outInfo->normalZ = 0.0f;
    outInfo->velocityX = 0.0f;
    outInfo->velocityY = 0.0f;
    outInfo->velocityZ = 0.0f;
    outInfo->is_wet = 0;
    return xplm_ProbeHitTerrain;
}
