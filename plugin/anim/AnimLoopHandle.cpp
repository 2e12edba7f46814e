/*
 * Registers a simulator flight loop with a heap context as its refcon. Create builds both,
 * Schedule arms the loop, Destroy removes both, and PackageFromRefcon reads the package back from
 * the context.
 */
#include "anim/AnimLoopHandle.h"

#include <stdexcept>

namespace {
const char* const kCopyActiveMessage = "an object package cannot be copied while its animation loop runs";
}

AnimLoopHandle::~AnimLoopHandle() {
    Destroy();
}

AnimLoopHandle::AnimLoopHandle(const AnimLoopHandle& other) {
    if (other.IsLive()) {
        throw std::logic_error(kCopyActiveMessage);
    }
}

AnimLoopHandle& AnimLoopHandle::operator=(const AnimLoopHandle& other) {
    // Self-assignment passes even while live, since nothing changes hands.
    if (this != &other && (IsLive() || other.IsLive())) {
        throw std::logic_error(kCopyActiveMessage);
    }
    return *this;
}

void AnimLoopHandle::Create(ObjectPackage* owner, XPLMFlightLoop_f callback) {
    Destroy();
    auto context = std::make_unique<Context>();
    context->pPackage = owner;
    XPLMCreateFlightLoop_t params{};
    params.structSize = sizeof(XPLMCreateFlightLoop_t);
    params.phase = xplm_FlightLoop_Phase_BeforeFlightModel;
    params.callbackFunc = callback;
    params.refcon = context.get();
    context->flid = XPLMCreateFlightLoop(&params);
    // Moving the unique_ptr keeps the Context at the same address, so the refcon registered above
    // stays valid.
    upContext = std::move(context);
}

void AnimLoopHandle::Schedule(float interval, bool relativeToNow) {
    if (upContext != nullptr && upContext->flid != nullptr) {
        // A negative interval counts frames, so Activate's -1 means the next frame.
        XPLMScheduleFlightLoop(upContext->flid, interval, relativeToNow ? 1 : 0);
    }
}

void AnimLoopHandle::Destroy() {
    if (upContext == nullptr) {
        return;
    }
    if (upContext->flid != nullptr) {
        XPLMDestroyFlightLoop(upContext->flid);
    }
    // Freed only after the loop is destroyed, so its refcon never dangles.
    upContext.reset();
}

XPLMFlightLoopID AnimLoopHandle::Id() const {
    return upContext != nullptr ? upContext->flid : nullptr;
}

ObjectPackage* AnimLoopHandle::PackageFromRefcon(void* refcon) {
    return refcon != nullptr ? static_cast<Context*>(refcon)->pPackage : nullptr;
}
