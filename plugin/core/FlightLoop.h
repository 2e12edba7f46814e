// The one owner of a flight loop: a heap context of any type together with the loop that is called with it.
//
// The simulator calls a loop back with the refcon it was created with, so that refcon must stay valid for
// as long as the loop exists. The owner keeps the context on the heap and hands the simulator its address:
// the owner itself may then sit in a vector that grows, and the callback finds its context again through
// FromRefcon. The loop always runs in the phase before the flight model.
//
// One loop has one owner. Copying an idle owner gives an idle one (the class that holds it stays freely
// copyable while it is not running); copying a live one, or copy-assigning onto a live one, throws
// std::logic_error, because the loop cannot have two owners and must not be lost. Moving hands a live loop
// over with its context (the refcon does not change) and releases the loop that is moved onto; a context
// that points back at the class holding the owner must therefore only sit in a class that does not move
// while live. Destruction destroys the loop, then the context.
#pragma once

#include <memory>
#include <utility>

#include "core/XPLMInterface.h"

namespace flight_loop_detail {
// The simulator calls that every owner makes, kept in one place (FlightLoop.cpp).
XPLMFlightLoopID CreateBeforeFlightModel(XPLMFlightLoop_f fnCallback, void* refcon);
[[noreturn]] void ThrowCopyOfLiveLoop();
}  // namespace flight_loop_detail

template <typename Context>
class FlightLoop {
  public:
    FlightLoop() = default;
    ~FlightLoop() { Destroy(); }

    FlightLoop(const FlightLoop& other) {
        if (other.IsLive()) {
            flight_loop_detail::ThrowCopyOfLiveLoop();
        }
    }
    FlightLoop& operator=(const FlightLoop& other) {
        if (this != &other && (IsLive() || other.IsLive())) {
            flight_loop_detail::ThrowCopyOfLiveLoop();
        }
        return *this;
    }
    FlightLoop(FlightLoop&& other) noexcept
        : upContext(std::move(other.upContext)), flid(std::exchange(other.flid, nullptr)) {}
    FlightLoop& operator=(FlightLoop&& other) noexcept {
        if (this != &other) {
            Destroy();
            upContext = std::move(other.upContext);
            flid = std::exchange(other.flid, nullptr);
        }
        return *this;
    }

    // Creates the loop, unscheduled, with a context built on the heap from the arguments as its refcon; a
    // loop the owner already had is destroyed first. False (and the owner idle) when the simulator gives no
    // loop.
    template <typename... Args>
    bool Create(XPLMFlightLoop_f fnCallback, Args&&... args) {
        Destroy();
        auto upNew = std::make_unique<Context>(std::forward<Args>(args)...);
        XPLMFlightLoopID flidNew = flight_loop_detail::CreateBeforeFlightModel(fnCallback, upNew.get());
        if (flidNew == nullptr) {
            return false;
        }
        upContext = std::move(upNew);
        flid = flidNew;
        return true;
    }
    // Does nothing while idle. A negative interval counts frames, a positive one seconds, 0 stops the loop.
    void Schedule(float fltInterval, bool bRelativeToNow) const {
        if (flid != nullptr) {
            XPLMScheduleFlightLoop(flid, fltInterval, bRelativeToNow ? 1 : 0);
        }
    }
    // Destroys the loop, then its context; does nothing while idle.
    void Destroy() {
        if (flid != nullptr) {
            XPLMDestroyFlightLoop(flid);
            flid = nullptr;
        }
        upContext.reset();
    }

    bool IsLive() const { return flid != nullptr; }
    XPLMFlightLoopID Id() const { return flid; }
    // The context while live, else null. Its address is the refcon the simulator was given.
    Context* Get() { return upContext.get(); }
    const Context* Get() const { return upContext.get(); }

    // The context that a refcon handed out by Create belongs to; null for a null refcon.
    static Context* FromRefcon(void* refcon) { return static_cast<Context*>(refcon); }

  private:
    std::unique_ptr<Context> upContext;  // non-null exactly while flid is
    XPLMFlightLoopID flid = nullptr;
};
