// Owner of an object package's animation flight loop.
//
// The simulator calls the loop back with a context pointer, so that pointer must stay valid and keep
// pointing at the package for as long as the loop is registered. The handle keeps a small heap context
// (stable address) that names the package, and refuses to be copied or moved while a loop is live: an
// active package can then never move away from under its callback. While no loop is live the handle
// copies as an empty handle, so an inactive package stays freely copyable.
#pragma once

#include <memory>

#include "core/XPLMInterface.h"

class ObjectPackage;

class AnimLoopHandle {
  public:
    AnimLoopHandle() = default;
    // A live loop is destroyed with its owner, so no callback can outlive the package.
    ~AnimLoopHandle();
    // Copying (or moving, which copies) a live handle throws std::logic_error; copying an empty one gives
    // an empty one. Assigning onto a live handle throws too: the loop would be lost.
    AnimLoopHandle(const AnimLoopHandle& other);
    AnimLoopHandle& operator=(const AnimLoopHandle& other);

    // Creates the loop (phase before the flight model) with this handle's context as its refcon. Any loop
    // the handle already had is destroyed first.
    void Create(ObjectPackage* owner, XPLMFlightLoop_f callback);
    void Schedule(float interval, bool relativeToNow);
    void Destroy();
    bool IsLive() const { return upContext != nullptr; }
    XPLMFlightLoopID Id() const;

    // The package a refcon handed out by Create belongs to; null for a null refcon.
    static ObjectPackage* PackageFromRefcon(void* refcon);

  private:
    struct Context {
        ObjectPackage* pPackage = nullptr;
        XPLMFlightLoopID flid = nullptr;
    };
    std::unique_ptr<Context> upContext;
};
