// Pilot-controlled lighting: a package's PCL.tvo names a COM1 frequency, a light dataref and click counts;
// while the aircraft is near the package, push-to-talk clicks on that frequency within range switch the
// lights to level 1, 2 or 3 for a while.
//
// While listening, the simulator calls the two command handlers and the off timer with a context that
// lives on the heap (the PclListener, owned with the timer by a FlightLoop), so the PCL itself may be moved
// (a growing package list) without the simulator ever seeing a stale address. A listening PCL cannot be
// copied (std::logic_error): its handlers have one owner. Inactive PCLs copy freely; moving one onto a
// listening PCL releases the handlers and the timer it had.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/FlightLoop.h"
#include "core/XPLMInterface.h"

class DiagnosticSink;

// What PCL.tvo sets. The initial values are those of an inert listener (frequency 0 and range 0 accept no
// click); Load replaces them only with a usable file.
struct PclSettings {
    int intFrequency = 0;            // COM1, in the units of sim/cockpit2/radios/actuators/com1_frequency_hz
    int intOnTime = 0;               // seconds the lights stay on after the last accepted click sequence
    std::uint32_t ulLowClicks = 0;   // clicks for level 1
    std::uint32_t ulMedClicks = 0;   // clicks for level 2
    std::uint32_t ulHighClicks = 0;  // clicks for level 3
    std::uint32_t ulClickTime = 0;   // click window, seconds
    double dblRange = 0.0;           // metres from the light position within which clicks count
    double dblLat = 0.0;             // light position, degrees
    double dblLon = 0.0;
    std::string strLightDref;  // receives the level, 0 for off
};

// The state of one listening period; the context of both command handlers and of the off timer. It lives
// at one address from construction to destruction (it is the handlers' refcon), so it neither copies nor
// moves, and it releases the handlers it registered when it goes.
struct PclListener {
    PclListener(const PclSettings& settingsIn, XPLMCommandRef cmdAtc, XPLMCommandRef cmdTvo);
    ~PclListener();
    PclListener(const PclListener&) = delete;
    PclListener& operator=(const PclListener&) = delete;

    // Registers PCLCommandCallback on both commands with this listener as the refcon.
    void RegisterHandlers();
    // Releases exactly what RegisterHandlers registered; does nothing the second time.
    void UnregisterHandlers();

    PclSettings settings;
    std::deque<double> dqClicks;         // simulator running times of the clicks in the window, oldest first
    XPLMCommandRef cmdAtcPtt = nullptr;  // the commands the handler is registered on
    XPLMCommandRef cmdTvoPtt = nullptr;
    bool bHandlersRegistered = false;
    bool bLightsOn = false;  // a level is set and the off timer counts
    int intOnCounter = 0;    // whole seconds since the last level was set
};

class PCL {
  public:
    PCL() = default;
    // Stops listening first, so that the release is logged like any other.
    ~PCL();
    PCL(const PCL& other) = default;
    PCL& operator=(const PCL& other) = default;
    PCL(PCL&& other) noexcept = default;
    PCL& operator=(PCL&& other) noexcept = default;

    // Reads PCL.tvo; dblDefaultLat/Lon (the package centre) stand for missing LAT and LON. A missing file, or
    // one without a non-zero FREQ, a non-zero ONTIME and a DREF, leaves the listener inert. Throws
    // std::invalid_argument / std::out_of_range naming the file, line, key and value for a value that is not
    // a number or out of range. With a sink, findings go there instead (see core/ReadDiagnostics.h).
    void Load(std::filesystem::path pathFile, double dblDefaultLat, double dblDefaultLon, bool bDebug,
              DiagnosticSink* ptrSink = nullptr);
    // The same reading from text in memory; strFileName names the file in messages.
    void LoadFromText(std::string_view strText, const std::string& strFileName, double dblDefaultLat,
                      double dblDefaultLon, bool bDebug, DiagnosticSink* ptrSink = nullptr);
    // Registers the handlers on both push-to-talk commands and starts the off timer; each listening period
    // starts with no clicks and the lights considered off.
    void Activate();
    // Releases the handlers and the timer. The light dataref keeps its level.
    void Deactivate();

    bool IsActive() const { return loopOffTimer.IsLive(); }
    const PclSettings& Settings() const { return settings; }
    // The listening state, or null while inactive.
    const PclListener* Listener() const { return loopOffTimer.Get(); }

  private:
    // First, so that copying onto or from a listening PCL fails before anything is copied.
    FlightLoop<PclListener> loopOffTimer;  // live exactly while active; its context is the listener
    PclSettings settings;
};

// Counts a press of either push-to-talk command (context: the PclListener); always lets the command go on.
int PCLCommandCallback(XPLMCommandRef cmd, XPLMCommandPhase intPhase, void* ptrRefcon);
// The off timer, about once a second (context: the PclListener): puts the lights out once they have been
// on longer than the on time.
float PCLDeactivateCommandCallback(float fltSinceLastCall, float fltSinceLastLoop, int intCounter,
                                   void* ptrRefcon);
