// simhost-smoke: a short, honest run of the stand-in simulator on its own.
//
// It plays a tiny plugin itself: publishes a dataref through accessors, counts frames in a flight loop that
// writes that dataref through the simulator, listens to the ATC push-to-talk command, then releases
// everything and prints what happened with the handle counts. Exit status 0 when nothing leaked.
#include <iostream>

#include "simhost/SimHost.h"

namespace {

// Passed as refcon to the accessors, the flight loop and the command handler, so it must outlive
// their registrations; main keeps it on its stack and releases them before returning.
struct SmokePlugin {
    double dblTravelled = 0.0;  // metres, the published dataref's storage
    int intLoopCalls = 0;
    int intPttPresses = 0;
    XPLMDataRef drTravelled = nullptr;
    XPLMDataRef drLatitude = nullptr;
};

double ReadTravelled(void* refcon) {
    return static_cast<SmokePlugin*>(refcon)->dblTravelled;
}
void WriteTravelled(void* refcon, double dblValue) {
    static_cast<SmokePlugin*>(refcon)->dblTravelled = dblValue;
}
// The dataref is registered as both double and float, so each type has its own reader; both serve
// the same stored double.
float ReadTravelledFloat(void* refcon) {
    return static_cast<float>(static_cast<SmokePlugin*>(refcon)->dblTravelled);
}

// Moves 15 m/s, writing through the simulator so that the accessor sees the call.
float Loop(float fltSinceLastCall, float, int, void* refcon) {
    auto* plugin = static_cast<SmokePlugin*>(refcon);
    ++plugin->intLoopCalls;
    // A call 1/30 s after the previous one adds 0.5 m.
    XPLMSetDatad(plugin->drTravelled, XPLMGetDatad(plugin->drTravelled) + 15.0 * fltSinceLastCall);
    // A negative interval counts frames: -1 asks for the next call one frame later.
    return -1.0f;
}

int Ptt(XPLMCommandRef, XPLMCommandPhase intPhase, void* refcon) {
    // A command also has continue and end phases; counting only the begin counts each press once.
    if (intPhase == xplm_CommandBegin) {
        ++static_cast<SmokePlugin*>(refcon)->intPttPresses;
        XPLMDebugString("smoke: push-to-talk pressed\n");
    }
    // 1 lets the command go on to other handlers and the simulator; 0 would stop it here.
    return 1;
}

void PrintCounts(const char* strWhen) {
    const simhost::Counts counts = simhost::GetCounts();
    std::cout << strWhen << ": flight loops live " << counts.flightLoopsLive << ", accessors live "
              << counts.accessorsLive << ", command handlers live " << counts.commandHandlersLive
              << ", live handles " << counts.LiveHandles() << ", misuses "
              << counts.apiMisuses + counts.objectMisuses << "\n";
}

}  // namespace

int main() {
    // Comes first, because a Reset makes earlier handles stale and would wipe the registrations
    // below.
    simhost::Reset();
    simhost::SetAircraftPosition(47.26, 11.35);

    SmokePlugin plugin;
    plugin.drTravelled =
        XPLMRegisterDataAccessor("smoke/dist_travelled", xplmType_Double | xplmType_Float, 1, nullptr,
                                 nullptr, ReadTravelledFloat, nullptr, ReadTravelled, WriteTravelled, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, &plugin, &plugin);
    plugin.drLatitude = XPLMFindDataRef("sim/flightmodel/position/latitude");
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), xplm_FlightLoop_Phase_BeforeFlightModel,
                                  Loop, &plugin};
    XPLMFlightLoopID loop = XPLMCreateFlightLoop(&params);
    // A new loop stays idle until it is scheduled; -1 puts its first call on the next frame.
    XPLMScheduleFlightLoop(loop, -1.0f, 1);
    XPLMCommandRef ptt = XPLMFindCommand("sim/operation/contact_atc_ptt");
    XPLMRegisterCommandHandler(ptt, Ptt, 1, &plugin);
    PrintCounts("after setup");

    const int frames = 90;
    const float dt = 1.0f / 30.0f;
    for (int i = 0; i < frames; ++i) {
        simhost::RunFrame(dt);
        // The presses follow the 31st and 61st frames, so two should be seen; that count is
        // printed but is not part of the verdict.
        if (i == 30 || i == 60) {
            simhost::PressCommand("sim/operation/contact_atc_ptt");
        }
    }
    // Printed before the release, because the travelled distance is read through the plugin's
    // accessors.
    std::cout << "ran " << simhost::FrameNumber() << " frames, " << simhost::ElapsedSeconds()
              << " s simulated\n"
              << "flight loop calls: " << plugin.intLoopCalls << "\n"
              << "smoke/dist_travelled: " << simhost::GetDataref("smoke/dist_travelled") << " m\n"
              << "aircraft latitude read by the plugin: " << XPLMGetDatad(plugin.drLatitude) << "\n"
              << "push-to-talk presses seen: " << plugin.intPttPresses << "\n"
              << "sim/time/total_running_time_sec: " << simhost::GetDataref("sim/time/total_running_time_sec")
              << "\n";

    // Function, before flag and refcon must match the registration, as together they identify the
    // handler.
    XPLMUnregisterCommandHandler(ptt, Ptt, 1, &plugin);
    XPLMDestroyFlightLoop(loop);
    XPLMUnregisterDataAccessor(plugin.drTravelled);
    PrintCounts("after release");
    std::cout << "simulator log:\n" << simhost::LogText();

    const simhost::Counts counts = simhost::GetCounts();
    // One call per frame is expected, so a loop that missed a frame fails the run even when no
    // handle leaked.
    const bool clean = counts.LiveHandles() == 0 && counts.apiMisuses == 0 && counts.objectMisuses == 0 &&
                       counts.callbackExceptions == 0 && plugin.intLoopCalls == frames;
    std::cout << (clean ? "clean run\n" : "FAULT: handles leaked or misused\n");
    return clean ? 0 : 1;
}
