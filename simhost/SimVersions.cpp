// The simulator's versions and the functions a plugin finds at run time with XPLMFindSymbol.
#include <cstring>

#include "simhost/SimState.h"

namespace {

// X-Plane 12.3 brought XPLM 4.2 and with it XPLMInstanceSetAutoShift.
constexpr int kAutoShiftVersion = 420;

std::int64_t ModelledClock() {
    return simhost::ModelledCostNanos();
}

}  // namespace

namespace simhost {

void SetXplmVersion(int intVersion) {
    detail::St().intXplmVersion = intVersion;
}

int XplmVersion() {
    return detail::St().intXplmVersion;
}

void SetBudgetClock(BudgetClock clock) {
    detail::St().budgetClock = clock;
}

namespace detail {

// The instance's pose follows the frame: the same place on the earth in the new local coordinates.
void AutoShiftInstances(double dblOldLat, double dblOldLon) {
    State& s = St();
    const double dblNewLat = s.dblRefLat;
    const double dblNewLon = s.dblRefLon;
    for (InstanceEntry& instance : s.dqInstances) {
        if (!instance.bLive || !instance.bAutoShift) {
            continue;
        }
        XPLMDrawInfo_t& pose = instance.info.pose;
        double dblLat = 0.0, dblLon = 0.0, dblAlt = 0.0;
        s.dblRefLat = dblOldLat;
        s.dblRefLon = dblOldLon;
        XPLMLocalToWorld(pose.x, pose.y, pose.z, &dblLat, &dblLon, &dblAlt);
        s.dblRefLat = dblNewLat;
        s.dblRefLon = dblNewLon;
        double dblX = 0.0, dblY = 0.0, dblZ = 0.0;
        XPLMWorldToLocal(dblLat, dblLon, dblAlt, &dblX, &dblY, &dblZ);
        pose.x = static_cast<float>(dblX);
        pose.y = static_cast<float>(dblY);
        pose.z = static_cast<float>(dblZ);
    }
}

}  // namespace detail
}  // namespace simhost

XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID) {
    const int intXplm = simhost::XplmVersion();
    if (outXPlaneVersion != nullptr) {
        *outXPlaneVersion = intXplm >= kAutoShiftVersion ? 12300 : 12000;
    }
    if (outXPLMVersion != nullptr) {
        *outXPLMVersion = intXplm;
    }
    if (outHostID != nullptr) {
        *outHostID = xplm_Host_XPlane;
    }
}

// Only what the simulator of the version in force offers; the stand-in's own clock only in the mode that
// lends it to the plugin. NULL for anything else, as X-Plane answers an unknown name.
XPLM_API void* XPLMFindSymbol(const char* inString) {
    auto& s = simhost::detail::St();
    if (inString == nullptr) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    if (std::strcmp(inString, "XPLMInstanceSetAutoShift") == 0 && s.intXplmVersion >= kAutoShiftVersion) {
        return reinterpret_cast<void*>(&XPLMInstanceSetAutoShift);
    }
    if (std::strcmp(inString, simhost::kModelledClockSymbol) == 0 &&
        s.budgetClock == simhost::BudgetClock::Modelled) {
        return reinterpret_cast<void*>(&ModelledClock);
    }
    return nullptr;
}
