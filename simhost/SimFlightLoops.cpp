// Flight loops: creation, scheduling, destruction and the per-frame dispatch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

// seconds: absorbs the rounding of float intervals and summed float frame times (0.3f > 3 * 0.1f)
constexpr double kDueTolerance = 1e-5;
constexpr double kMaxFramesAhead = 1.0e9;  // frames: a longer wait is as good as never

// The live loop of that index, or null once it was destroyed.
FlightLoopEntry* FindLoop(std::uint32_t index) {
    State& s = St();
    auto found = s.mapFlightLoops.find(index);
    return found == s.mapFlightLoops.end() ? nullptr : &found->second;
}

FlightLoopEntry* LiveLoop(XPLMFlightLoopID flidId) {
    State& s = St();
    std::uint32_t index = 0;
    if (!DecodeHandle(flidId, HandleKind::FlightLoop, s.ulFlightLoopsMade, index)) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    FlightLoopEntry* loop = FindLoop(index);
    if (loop == nullptr) {
        ++s.counts.apiMisuses;
    }
    return loop;
}

}  // namespace

// The base is now, or the loop's last call when the caller asks for that and there was one.
void ScheduleLoop(FlightLoopEntry& loop, float fltInterval, bool bRelativeToNow) {
    State& s = St();
    if (fltInterval == 0.0f || std::isnan(fltInterval)) {
        loop.bScheduled = false;
        return;
    }
    const bool fromLastCall = !bRelativeToNow && loop.bCalled;
    loop.bScheduled = true;
    if (fltInterval < 0.0f) {
        const double frames =
            std::min(kMaxFramesAhead, std::max(1.0, std::round(-static_cast<double>(fltInterval))));
        loop.bDueByFrame = true;
        loop.ulDueFrame =
            (fromLastCall ? loop.ulLastCallFrame : s.ulFrame) + static_cast<std::uint64_t>(frames);
    } else {
        loop.bDueByFrame = false;
        loop.dblDueTime =
            (fromLastCall ? loop.dblLastCallTime : s.dblElapsed) + static_cast<double>(fltInterval);
    }
}

namespace {

bool IsDue(const FlightLoopEntry& loop) {
    const State& s = St();
    if (!loop.bScheduled) {
        return false;
    }
    return loop.bDueByFrame ? s.ulFrame >= loop.ulDueFrame : s.dblElapsed + kDueTolerance >= loop.dblDueTime;
}

// splitmix64: a small generator whose sequence is the same with every compiler and library, so that a
// shuffled run can be repeated anywhere.
std::uint64_t NextRandom(std::uint64_t& ulState) {
    ulState += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = ulState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Puts this frame's list of loops into the order asked for; Fisher-Yates for the shuffle.
void OrderLoops(std::vector<std::uint32_t>& vctLoops) {
    State& s = St();
    if (s.loopOrder == LoopOrder::Reversed) {
        std::reverse(vctLoops.begin(), vctLoops.end());
    } else if (s.loopOrder == LoopOrder::Shuffled) {
        for (std::size_t i = vctLoops.size(); i > 1; --i) {
            const std::size_t j = static_cast<std::size_t>(NextRandom(s.ulShuffleState) % i);
            std::swap(vctLoops[i - 1], vctLoops[j]);
        }
    }
}

}  // namespace

// Calls each due loop once, in the order asked for. Loops created by a callback wait for a later frame;
// loops destroyed by a callback (itself included) are not called again and their results are dropped.
void RunDueFlightLoops(float fltDt) {
    State& s = St();
    const std::uint32_t generation = s.ulGeneration;
    s.vctLoopScratch.assign(s.vctLoopOrder.begin(), s.vctLoopOrder.end());
    OrderLoops(s.vctLoopScratch);
    for (std::size_t i = 0; i < s.vctLoopScratch.size(); ++i) {
        const std::uint32_t index = s.vctLoopScratch[i];
        FlightLoopEntry* pLoop = FindLoop(index);
        if (pLoop == nullptr || !IsDue(*pLoop) || PluginIsDisabled(pLoop->intOwner)) {
            continue;
        }
        FlightLoopEntry& loop = *pLoop;
        const auto sinceLastCall = static_cast<float>(s.dblElapsed - loop.dblLastCallTime);
        XPLMFlightLoop_f callback = loop.fnCallback;
        void* refcon = loop.ptrRefcon;
        loop.bCalled = true;
        loop.dblLastCallTime = s.dblElapsed;
        loop.ulLastCallFrame = s.ulFrame;
        ++loop.intCalls;
        float next = 0.0f;
        {
            PluginScope scope(loop.intOwner);
            s.ulRunningLoop = index + 1;
            try {
                PluginCallTimer timer;
                next = callback(sinceLastCall, fltDt, static_cast<int>(s.ulFrame), refcon);
            } catch (...) {
                ReportCallbackException("flight loop");
            }
            s.ulRunningLoop = 0;
        }
        if (s.ulGeneration != generation) {
            return;  // the callback reset the simulator: nothing of this frame is valid any more
        }
        FlightLoopEntry* after = FindLoop(index);
        if (after != nullptr) {
            ScheduleLoop(*after, next, true);
        }
    }
}

}  // namespace detail

void RunFrame(float fltDt) {
    detail::State& s = detail::St();
    if (std::isnan(fltDt) || fltDt < 0.0f) {
        throw std::invalid_argument("simhost: RunFrame needs a frame time of 0 or more seconds");
    }
    if (s.bInFrame) {
        // A callback cannot run frames from inside a frame; the real simulator has no way to do it either.
        ++s.counts.apiMisuses;
        return;
    }
    struct FrameGuard {
        ~FrameGuard() { detail::St().bInFrame = false; }
    } guard;
    s.bInFrame = true;
    // Files change between frames, as an author saving in an editor would change them.
    detail::ApplyDueFileEdits();
    detail::ShiftReferenceIfFar();
    ++s.ulFrame;
    s.dblElapsed += static_cast<double>(fltDt);
    detail::AdvanceTimeDatarefs(detail::SimulatedSeconds(static_cast<double>(fltDt)));
    detail::UpdateAircraftLocalPosition(fltDt);
    detail::CompleteDueAsyncLoads();
    detail::RunDueFlightLoops(fltDt);
    detail::RunDrawCallbacks();
}

void RunFrames(int intCount, float fltDt) {
    for (int i = 0; i < intCount; ++i) {
        RunFrame(fltDt);
    }
}

double ElapsedSeconds() {
    return detail::St().dblElapsed;
}

int FrameNumber() {
    return static_cast<int>(detail::St().ulFrame);
}

void SetFlightLoopOrder(LoopOrder order) {
    detail::St().loopOrder = order;
}

std::vector<FlightLoopInfo> FlightLoops() {
    const detail::State& s = detail::St();
    std::vector<FlightLoopInfo> loops;
    for (std::uint32_t index : s.vctLoopOrder) {
        const detail::FlightLoopEntry& loop = s.mapFlightLoops.at(index);
        FlightLoopInfo info;
        info.id = index + 1;
        info.phase = loop.intPhase;
        info.scheduled = loop.bScheduled;
        info.calls = loop.intCalls;
        loops.push_back(info);
    }
    return loops;
}

}  // namespace simhost

XPLM_API XPLMFlightLoopID XPLMCreateFlightLoop(XPLMCreateFlightLoop_t* inParams) {
    using namespace simhost::detail;
    State& s = St();
    if (inParams == nullptr || inParams->structSize != static_cast<int>(sizeof(XPLMCreateFlightLoop_t)) ||
        inParams->callbackFunc == nullptr) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    try {
        FlightLoopEntry loop;
        loop.intPhase = inParams->phase;
        loop.fnCallback = inParams->callbackFunc;
        loop.ptrRefcon = inParams->refcon;
        loop.intOwner = CallingPlugin();
        loop.dblLastCallTime = s.dblElapsed;
        loop.ulLastCallFrame = s.ulFrame;
        const std::uint32_t index = s.ulFlightLoopsMade;
        s.vctLoopOrder.reserve(s.vctLoopOrder.size() + 1);  // so that nothing is left half-made below
        s.mapFlightLoops.emplace(index, loop);
        s.vctLoopOrder.push_back(index);
        ++s.ulFlightLoopsMade;
        ++s.counts.flightLoopsCreated;
        ++s.counts.flightLoopsLive;
        return MakeHandle(HandleKind::FlightLoop, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMDestroyFlightLoop(XPLMFlightLoopID inFlightLoopID) {
    using namespace simhost::detail;
    State& s = St();
    if (LiveLoop(inFlightLoopID) == nullptr) {
        return;
    }
    std::uint32_t index = 0;
    DecodeHandle(inFlightLoopID, HandleKind::FlightLoop, s.ulFlightLoopsMade, index);
    s.mapFlightLoops.erase(index);
    s.vctLoopOrder.erase(std::remove(s.vctLoopOrder.begin(), s.vctLoopOrder.end(), index),
                         s.vctLoopOrder.end());
    --s.counts.flightLoopsLive;
    ++s.counts.flightLoopsDestroyed;
}

XPLM_API void XPLMScheduleFlightLoop(XPLMFlightLoopID inFlightLoopID, float inInterval, int inRelativeToNow) {
    simhost::detail::FlightLoopEntry* loop = simhost::detail::LiveLoop(inFlightLoopID);
    if (loop != nullptr) {
        simhost::detail::ScheduleLoop(*loop, inInterval, inRelativeToNow != 0);
    }
}
