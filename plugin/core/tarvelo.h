// The plugin's entry points, its activation flight loop and the plugin-wide
// handles it owns.
//
// Start: logger, preferences, the object datarefs, the scenery scan, then the
// activation loop (created unscheduled) and the push-to-talk command. Enable
// schedules the loop when there are packages (no scenery message need follow),
// and it then switches packages on and off by the aircraft's position every
// frame; an airport or scenery message runs activation passes at once. Disable
// deactivates everything and empties the package list; stop releases the loop
// and the dataref registrations.
#pragma once

#include "core/FlightLoop.h"
#include "core/XPLMInterface.h"

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription);
PLUGIN_API void XPluginStop(void);
PLUGIN_API int XPluginEnable(void);
PLUGIN_API void XPluginDisable(void);
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID inFrom, int inMessage, void* inParam);

// The activation loop works on the global package list, so its context carries nothing.
struct ActivationLoopContext {};

extern FlightLoop<ActivationLoopContext> TryActivateLoop;  // the activation loop, live from start to stop
extern XPLMCommandRef TvoPttCommand;                       // "tvo/ptt_for_lights"

// The activation loop: one pass over the packages per frame until the
// fatal-error latch is set.
float TryActivateCallback(float fltSinceLastCall, float fltSinceLastLoop, int intCounter, void* refcon);
// One activation pass; any error sets the fatal-error latch and ends the pass.
void TryActivateAllPackages();
