// Instances: drawn copies of loaded objects with their pose and per-instance dataref values.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

// Slots at the front of the deque get dropped, so a handle's index is absolute and ulInstanceBase
// is subtracted to find the slot: with a base of 3 and two entries, index 4 is slot 1. A handle
// that fails counts one misuse here, so callers just return on null.
InstanceEntry* LiveInstance(XPLMInstanceRef handle) {
    State& s = St();
    std::uint32_t index = 0;
    // The base check has to come before the subtraction, because an unsigned index below the base
    // would wrap to a huge slot number.
    if (!DecodeHandle(handle, HandleKind::Instance, s.ulInstanceBase + s.dqInstances.size(), index) ||
        index < s.ulInstanceBase || !s.dqInstances[index - s.ulInstanceBase].bLive) {
        ++s.counts.apiMisuses;  // null, unknown, or destroyed before
        return nullptr;
    }
    return &s.dqInstances[index - s.ulInstanceBase];
}

bool IsFiniteValue(float fltValue) {
    return std::isfinite(fltValue);
}

bool IsFinitePose(const XPLMDrawInfo_t& pose) {
    return IsFiniteValue(pose.x) && IsFiniteValue(pose.y) && IsFiniteValue(pose.z) &&
           IsFiniteValue(pose.pitch) && IsFiniteValue(pose.heading) && IsFiniteValue(pose.roll);
}

// "Custom datarefs ... must be registered before the object is loaded" (XPLMInstance.h): X-Plane binds an
// object's datarefs when it loads it, so a dataref registered later never reaches the drawn object.
void NoteLateDataref(const std::string& strDataref, const std::string& strObject) {
    State& s = St();
    ++s.counts.apiMisuses;
    AppendLog("simhost: an instance of " + strObject + " lists " + strDataref +
              ", registered after the object was loaded\n");
}

void CheckListedDatarefs(const InstanceEntry& instance, const ObjectEntry& object) {
    const State& s = St();
    for (const std::string& name : instance.info.datarefs) {
        auto found = s.mapDatarefByName.find(name);
        if (found == s.mapDatarefByName.end()) {
            continue;
        }
        const DatarefEntry& entry = s.dqDatarefs[found->second];
        if (entry.bPlugin && entry.bLive && entry.ulRegisteredAt > object.ulRegistrationsAtLoad) {
            NoteLateDataref(name, object.strPath);
        }
    }
}

}  // namespace

void CheckInstancesListing(const std::string& strName) {
    for (const InstanceEntry& instance : St().dqInstances) {
        if (instance.bLive && std::find(instance.info.datarefs.begin(), instance.info.datarefs.end(),
                                        strName) != instance.info.datarefs.end()) {
            NoteLateDataref(strName, instance.info.objectPath);
        }
    }
}

}  // namespace detail

const InstanceInfo* FindInstance(XPLMInstanceRef handle) {
    detail::State& s = detail::St();
    std::uint32_t index = 0;
    if (!detail::DecodeHandle(handle, detail::HandleKind::Instance, s.ulInstanceBase + s.dqInstances.size(),
                              index) ||
        index < s.ulInstanceBase || !s.dqInstances[index - s.ulInstanceBase].bLive) {
        return nullptr;  // a question, not a call of the plugin's: no misuse
    }
    return &s.dqInstances[index - s.ulInstanceBase].info;
}

std::vector<InstanceInfo> Instances() {
    std::vector<InstanceInfo> live;
    for (const detail::InstanceEntry& instance : detail::St().dqInstances) {
        if (instance.bLive) {
            live.push_back(instance.info);
        }
    }
    return live;
}

}  // namespace simhost

XPLM_API XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t object = 0;
    if (!IsLiveObject(obj, object)) {
        ++s.counts.objectMisuses;
        return nullptr;
    }
    if (datarefs == nullptr) {
        ++s.counts.apiMisuses;  // a list without datarefs is a one-element list holding null, never null
        return nullptr;
    }
    try {
        InstanceEntry instance;
        instance.ulObject = object;
        const auto index = static_cast<std::uint32_t>(s.ulInstanceBase + s.dqInstances.size());
        instance.info.id = index + 1;
        instance.info.objectPath = s.mapObjects.at(object).strPath;
        // The simulator copies the names: the caller's list need not outlive this call.
        for (const char** name = datarefs; *name != nullptr; ++name) {
            instance.info.datarefs.emplace_back(*name);
        }
        instance.info.values.assign(instance.info.datarefs.size(), 0.0f);
        CheckListedDatarefs(instance, s.mapObjects.at(object));
        s.dqInstances.push_back(std::move(instance));
        ++s.counts.instancesCreated;
        ++s.counts.instancesLive;
        return MakeHandle(HandleKind::Instance, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMDestroyInstance(XPLMInstanceRef instance) {
    using namespace simhost::detail;
    InstanceEntry* entry = LiveInstance(instance);
    if (entry == nullptr) {
        return;
    }
    entry->bLive = false;
    entry->info = simhost::InstanceInfo{};  // its names and values are not needed any more
    State& s = St();
    --s.counts.instancesLive;
    ++s.counts.instancesDestroyed;
    // Only dead entries at the front can go, since erasing from the middle would shift the slots
    // of later handles. With A, B and C from base 0, destroying B just marks it; destroying A then
    // drops both, the base becomes 2 and C's index 2 maps to slot 0.
    while (!s.dqInstances.empty() && !s.dqInstances.front().bLive) {
        s.dqInstances.pop_front();
        ++s.ulInstanceBase;
    }
}

// Offered through XPLMFindSymbol only, from XPLM 4.2 on: a plugin for X-Plane 12.0 to 12.2 cannot import it.
XPLM_API void XPLMInstanceSetAutoShift(XPLMInstanceRef instance) {
    simhost::detail::InstanceEntry* entry = simhost::detail::LiveInstance(instance);
    if (entry != nullptr) {
        entry->bAutoShift = true;
        ++simhost::detail::St().counts.instancesAutoShifted;
    }
}

XPLM_API void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* pNew_position,
                                      const float* data) {
    using namespace simhost::detail;
    State& s = St();
    InstanceEntry* entry = LiveInstance(instance);
    if (entry == nullptr) {
        return;
    }
    if (pNew_position == nullptr || pNew_position->structSize != static_cast<int>(sizeof(XPLMDrawInfo_t))) {
        ++s.counts.apiMisuses;
        return;
    }
    simhost::InstanceInfo& info = entry->info;
    if (!IsFinitePose(*pNew_position) ||
        (data != nullptr && !std::all_of(data, data + info.values.size(), IsFiniteValue))) {
        ++s.counts.apiMisuses;  // the values must be valid floating point data; the last ones stay
        return;
    }
    info.pose = *pNew_position;
    if (!info.values.empty()) {
        if (data == nullptr) {
            ++s.counts.apiMisuses;  // listed datarefs need their values; the last ones stay
        } else {
            std::copy(data, data + info.values.size(), info.values.begin());
        }
    }
    info.positioned = true;
    ++info.positionUpdates;
}
