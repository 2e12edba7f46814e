// A plugin of our own written the way plugins for X-Plane 11 were: it draws a demo car with XPLMDrawObjects
// from a draw callback, moves it from an old-style flight loop (XPLMRegisterFlightLoopCallback), opens a
// window, reads the aircraft list and an array dataref, and releases all of it at its stop. tarvelo-sim
// hosts it beside Tarvelo in the tests, so that the stand-in's X-Plane 11 functions are held to a plugin we
// can read, and not only to GroundTraffic's binary.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "simhost/XPLMLegacy.h"

namespace {

const char* const kObject = "Custom Scenery/Tarvelo Demo Harbour/objects/car.obj";  // from the root
constexpr float kMoveEvery = 0.5f;                                                  // seconds
constexpr double kRadius = 20.0;  // metres around the aircraft, whose place is the local frame's origin
constexpr double kPi = 3.14159265358979323846;

XPLMObjectRef gObject = nullptr;
XPLMWindowID gWindow = nullptr;
XPLMDrawInfo_t gPose{};
double gAngle = 0.0;  // radians
int gRefcon = 0;      // its address tells our callbacks apart from another registration's

void Log(const std::string& strText) {
    XPLMDebugString(("TestPeer: " + strText + "\n").c_str());
}

int DrawCar(XPLMDrawingPhase, int, void*) {
    if (gObject != nullptr) {
        XPLMDrawObjects(gObject, 1, &gPose, 0, 0);
    }
    float white[3] = {1.0f, 1.0f, 1.0f};
    XPLMDrawString(white, 10, 10, "test peer", nullptr, 0);
    return 1;
}

void DrawWindow(XPLMWindowID, void*) {}

// Every half second the car moves a tenth of its circle round the aircraft.
float MoveCar(float, float, int, void*) {
    gAngle += kPi / 5.0;
    gPose.x = static_cast<float>(kRadius * std::sin(gAngle));
    gPose.z = static_cast<float>(-kRadius * std::cos(gAngle));
    gPose.heading = static_cast<float>(std::fmod(gAngle * 180.0 / kPi + 90.0, 360.0));
    return kMoveEvery;
}

}  // namespace

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    std::strcpy(outName, "Tarvelo Test Peer");
    std::strcpy(outSig, "tarvelo.test.peer");
    std::strcpy(outDesc, "A plugin in the manner of X-Plane 11 for the stand-in's tests.");
    char path[256] = {};
    XPLMGetPluginInfo(XPLMGetMyID(), nullptr, path, nullptr, nullptr);
    Log("started as plugin " + std::to_string(XPLMGetMyID()) + " from " + path);
    gPose.structSize = sizeof(gPose);
    gPose.z = static_cast<float>(-kRadius);
    gPose.heading = 90.0f;
    return 1;
}

PLUGIN_API int XPluginEnable() {
    gObject = XPLMLoadObject(kObject);
    if (gObject == nullptr) {
        Log(std::string("no object at ") + kObject);
        return 0;
    }
    if (XPLMRegisterDrawCallback(DrawCar, xplm_Phase_Objects, 0, &gRefcon) != 1) {
        Log("the objects phase is refused");
    }
    XPLMRegisterFlightLoopCallback(MoveCar, kMoveEvery, &gRefcon);
    gWindow = XPLMCreateWindow(10, 200, 210, 10, 1, DrawWindow, nullptr, nullptr, nullptr);
    int total = 0, active = 0;
    XPLMPluginID controller = 0;
    XPLMCountAircraft(&total, &active, &controller);
    char file[256] = {}, acf[512] = {};
    XPLMGetNthAircraftModel(0, file, acf);
    float gear[10] = {};
    const int legs = XPLMGetDatavf(XPLMFindDataRef("sim/aircraft/parts/acf_gear_deploy"), gear, 0, 10);
    Log(std::to_string(active) + " of " + std::to_string(total) + " aircraft, the user's " + file + ", " +
        std::to_string(legs) + " gear legs");
    return 1;
}

PLUGIN_API void XPluginDisable() {
    XPLMUnregisterFlightLoopCallback(MoveCar, &gRefcon);
    XPLMUnregisterDrawCallback(DrawCar, xplm_Phase_Objects, 0, &gRefcon);
    XPLMDestroyWindow(gWindow);
    gWindow = nullptr;
    XPLMUnloadObject(gObject);
    gObject = nullptr;
}

PLUGIN_API void XPluginStop() {}

PLUGIN_API void XPluginReceiveMessage(XPLMPluginID inFrom, int inMessage, void*) {
    Log("message " + std::to_string(inMessage) + " from " + std::to_string(inFrom));
}
