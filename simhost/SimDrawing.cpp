// Drawing as X-Plane 11 offers it to plugins: draw callbacks by phase, XPLMDrawObjects inside them, windows,
// text and graphics state. Nothing is rendered; what the plugins drew is kept for the trace and the preview,
// and every rule the SDK states for these calls is checked.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

// The phases of X-Plane 11 under OpenGL, in drawing order; the 3-D ones come before
// xplm_Phase_FirstCockpit. The map phases (100 to 102) are gone since XPLM300.
constexpr XPLMDrawingPhase kPhases[] = {xplm_Phase_FirstScene, xplm_Phase_Terrain,  xplm_Phase_Airports,
                                        xplm_Phase_Vectors,    xplm_Phase_Objects,  xplm_Phase_Airplanes,
                                        xplm_Phase_LastScene,  xplm_Phase_Modern3D, xplm_Phase_FirstCockpit,
                                        xplm_Phase_Panel,      xplm_Phase_Gauges,   xplm_Phase_Window,
                                        xplm_Phase_LastCockpit};

bool PhaseExists(XPLMDrawingPhase intPhase) {
    for (XPLMDrawingPhase phase : kPhases) {
        if (phase == intPhase) {
            return true;
        }
    }
    return false;
}

bool IsPhase3d(XPLMDrawingPhase intPhase) {
    return intPhase < xplm_Phase_FirstCockpit;
}

DrawCallbackEntry* FindDrawCallback(XPLMDrawCallback_f fnCallback, XPLMDrawingPhase intPhase, bool bBefore,
                                    void* ptrRefcon) {
    for (DrawCallbackEntry& entry : St().vctDrawCallbacks) {
        if (entry.bLive && entry.fnCallback == fnCallback && entry.intPhase == intPhase &&
            entry.bBefore == bBefore && entry.ptrRefcon == ptrRefcon) {
            return &entry;
        }
    }
    return nullptr;
}

void CallDrawCallback(std::size_t ulIndex) {
    State& s = St();
    const DrawCallbackEntry entry = s.vctDrawCallbacks[ulIndex];
    if (!entry.bLive || PluginIsDisabled(entry.intOwner)) {
        return;
    }
    PluginScope scope(entry.intOwner);
    s.bDrawing = true;
    s.intDrawPhase = entry.intPhase;
    try {
        PluginCallTimer timer;
        entry.fnCallback(entry.intPhase, entry.bBefore ? 1 : 0, entry.ptrRefcon);
    } catch (...) {
        ReportCallbackException("draw callback");
    }
    s.bDrawing = false;
}

// Drawing calls belong inside a draw callback, where X-Plane has the OpenGL context ready.
bool CountIfNotDrawing() {
    State& s = St();
    if (s.bDrawing) {
        return false;
    }
    ++s.counts.apiMisuses;
    return true;
}

bool IsFinitePose(const XPLMDrawInfo_t& pose) {
    return std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.z) &&
           std::isfinite(pose.pitch) && std::isfinite(pose.heading) && std::isfinite(pose.roll);
}

}  // namespace

// Callbacks registered while drawing wait for the next frame; those unregistered are not called again.
void RunDrawCallbacks() {
    State& s = St();
    s.vctDrawn.clear();
    const std::uint32_t generation = s.ulGeneration;
    const std::size_t count = s.vctDrawCallbacks.size();
    for (XPLMDrawingPhase phase : kPhases) {
        for (const bool bBefore : {true, false}) {
            for (std::size_t i = 0; i < count && i < s.vctDrawCallbacks.size(); ++i) {
                if (s.vctDrawCallbacks[i].intPhase == phase && s.vctDrawCallbacks[i].bBefore == bBefore) {
                    CallDrawCallback(i);
                }
                if (s.ulGeneration != generation) {
                    return;  // a callback reset the simulator
                }
            }
        }
    }
    auto& callbacks = s.vctDrawCallbacks;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < callbacks.size(); ++i) {
        if (callbacks[i].bLive) {
            callbacks[kept++] = callbacks[i];
        }
    }
    callbacks.resize(kept);
}

}  // namespace detail

std::vector<DrawnObject> DrawnObjects() {
    const detail::State& s = detail::St();
    std::vector<DrawnObject> result;
    result.reserve(s.vctDrawn.size());
    for (const detail::DrawnPose& drawn : s.vctDrawn) {
        DrawnObject object;
        object.plugin = drawn.intPlugin;
        auto found = s.mapObjects.find(drawn.ulObject);
        if (found != s.mapObjects.end()) {
            object.objectPath = found->second.strPath;
        }
        object.pose = drawn.pose;
        result.push_back(std::move(object));
    }
    return result;
}

int DrawCallbackCount() {
    return detail::St().counts.drawCallbacksLive;
}

}  // namespace simhost

using namespace simhost::detail;

XPLM_API int XPLMRegisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase,
                                      int inWantsBefore, void* inRefcon) {
    State& s = St();
    if (inCallback == nullptr) {
        ++s.counts.apiMisuses;
        return 0;
    }
    if (!PhaseExists(inPhase)) {
        return 0;  // the SDK's answer for a phase this version does not have
    }
    // The same callback may be registered several times only with a refcon of its own each time.
    if (FindDrawCallback(inCallback, inPhase, inWantsBefore != 0, inRefcon) != nullptr) {
        ++s.counts.apiMisuses;
        return 0;
    }
    try {
        DrawCallbackEntry entry;
        entry.fnCallback = inCallback;
        entry.intPhase = inPhase;
        entry.bBefore = inWantsBefore != 0;
        entry.ptrRefcon = inRefcon;
        entry.intOwner = CallingPlugin();
        s.vctDrawCallbacks.push_back(entry);
    } catch (...) {
        return 0;
    }
    ++s.counts.drawCallbacksLive;
    return 1;
}

XPLM_API int XPLMUnregisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase,
                                        int inWantsBefore, void* inRefcon) {
    State& s = St();
    DrawCallbackEntry* entry = FindDrawCallback(inCallback, inPhase, inWantsBefore != 0, inRefcon);
    if (entry == nullptr) {
        return 0;  // the SDK's answer for a callback it cannot find
    }
    entry->bLive = false;
    --s.counts.drawCallbacksLive;
    if (!s.bDrawing) {
        // Outside drawing the table can shrink at once; inside, the frame's pass removes it.
        auto& callbacks = s.vctDrawCallbacks;
        callbacks.erase(callbacks.begin() + (entry - callbacks.data()));
    }
    return 1;
}

XPLM_API void XPLMDrawObjects(XPLMObjectRef inObject, int inCount, XPLMDrawInfo_t* inLocations, int, int) {
    State& s = St();
    if (CountIfNotDrawing()) {
        return;
    }
    std::uint32_t index = 0;
    if (!IsLiveObject(inObject, index)) {
        ++s.counts.objectMisuses;  // null, unknown or unloaded: X-Plane would draw freed memory
        return;
    }
    if (!IsPhase3d(s.intDrawPhase) || inCount < 0 || (inCount > 0 && inLocations == nullptr)) {
        ++s.counts.apiMisuses;
        return;
    }
    for (int i = 0; i < inCount; ++i) {
        const XPLMDrawInfo_t& pose = inLocations[i];
        if (pose.structSize != static_cast<int>(sizeof(XPLMDrawInfo_t)) || !IsFinitePose(pose)) {
            ++s.counts.apiMisuses;
            continue;
        }
        try {
            s.vctDrawn.push_back(DrawnPose{CallingPlugin(), index, pose});
        } catch (...) {
            return;  // out of memory: the rest is not recorded, as a culled object is not drawn
        }
    }
}

XPLM_API void XPLMSetGraphicsState(int, int inNumberTexUnits, int, int, int, int, int) {
    if (!CountIfNotDrawing() && inNumberTexUnits < 0) {
        ++St().counts.apiMisuses;
    }
}

XPLM_API void XPLMDrawTranslucentDarkBox(int, int, int, int) {
    CountIfNotDrawing();
}

XPLM_API void XPLMDrawString(float* inColorRGB, int, int, const char* inChar, int*, XPLMFontID) {
    if (!CountIfNotDrawing() && (inColorRGB == nullptr || inChar == nullptr)) {
        ++St().counts.apiMisuses;
    }
}

XPLM_API void XPLMGetFontDimensions(XPLMFontID, int* outCharWidth, int* outCharHeight, int* outDigitsOnly) {
    constexpr int kCharWidth = 7;    // pixels, of X-Plane's basic font
    constexpr int kCharHeight = 10;  // pixels
    if (outCharWidth != nullptr) {
        *outCharWidth = kCharWidth;
    }
    if (outCharHeight != nullptr) {
        *outCharHeight = kCharHeight;
    }
    if (outDigitsOnly != nullptr) {
        *outDigitsOnly = 0;
    }
}

XPLM_API void XPLMGetScreenSize(int* outWidth, int* outHeight) {
    constexpr int kWidth = 1920;  // pixels
    constexpr int kHeight = 1080;
    if (outWidth != nullptr) {
        *outWidth = kWidth;
    }
    if (outHeight != nullptr) {
        *outHeight = kHeight;
    }
}

// A window exists and is destroyed, but nothing is shown: its callbacks are never called.
XPLM_API XPLMWindowID XPLMCreateWindow(int, int, int, int, int, XPLMDrawWindow_f inDrawCallback,
                                       XPLMHandleKey_f, XPLMHandleMouseClick_f, void*) {
    State& s = St();
    if (inDrawCallback == nullptr) {
        ++s.counts.apiMisuses;  // X-Plane calls it every frame the window shows
        return nullptr;
    }
    try {
        s.vctWindowsLive.push_back(true);
    } catch (...) {
        return nullptr;
    }
    ++s.counts.windowsLive;
    return MakeHandle(HandleKind::Window, static_cast<std::uint32_t>(s.vctWindowsLive.size() - 1));
}

XPLM_API void XPLMDestroyWindow(XPLMWindowID inWindowID) {
    State& s = St();
    std::uint32_t index = 0;
    if (!DecodeHandle(inWindowID, HandleKind::Window, s.vctWindowsLive.size(), index) ||
        !s.vctWindowsLive[index]) {
        ++s.counts.apiMisuses;
        return;
    }
    s.vctWindowsLive[index] = false;
    --s.counts.windowsLive;
}
