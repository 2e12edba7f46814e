// Instance creations and releases shared over frames under the frame budget.
#include "simobjects/InstanceBudget.h"

#include <utility>

#include "simobjects/ObjResource.h"

bool InstanceBudget::Take(std::int64_t intNs) {
    if (intLeftNs == kUnlimited) {
        return true;
    }
    if (intLeftNs < intNs) {
        return false;
    }
    intLeftNs -= intNs;
    return true;
}

void InstanceBudget::HandOver(XPLMInstanceRef instRef) {
    if (instRef == nullptr) {
        return;
    }
    if (dqWaiting.empty() && Take(kReleaseNs)) {
        XPLMDestroyInstance(instRef);
        return;
    }
    dqWaiting.push_back(Handed{instRef, nullptr});
}

void InstanceBudget::HandOver(std::shared_ptr<ObjResource> spResource) {
    if (spResource == nullptr || dqWaiting.empty()) {
        return;  // no instance of it waits: the caller's reference is all there is to drop
    }
    dqWaiting.push_back(Handed{nullptr, std::move(spResource)});
}

void InstanceBudget::DropLeadingResources() {
    while (!dqWaiting.empty() && dqWaiting.front().instRef == nullptr) {
        // Popped before it is dropped: unloading it cannot find itself still queued.
        std::shared_ptr<ObjResource> spResource = std::move(dqWaiting.front().spResource);
        dqWaiting.pop_front();
    }
}

std::size_t InstanceBudget::ReleaseSome(std::size_t ulMax) {
    std::size_t ulReleased = 0;
    DropLeadingResources();
    while (!dqWaiting.empty() && ulReleased < ulMax && Take(kReleaseNs)) {
        XPLMInstanceRef instRef = dqWaiting.front().instRef;
        dqWaiting.pop_front();
        XPLMDestroyInstance(instRef);
        ulReleased += 1;
        DropLeadingResources();
    }
    return ulReleased;
}

void InstanceBudget::ReleaseAll() {
    const std::int64_t intGranted = intLeftNs;
    intLeftNs = kUnlimited;
    ReleaseSome(dqWaiting.size());
    intLeftNs = intGranted;
}

InstanceBudget& PluginInstanceBudget() {
    static InstanceBudget budget;
    return budget;
}
