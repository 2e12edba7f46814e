// X-Plane 12.3's XPLMInstanceSetAutoShift: the simulator moves an instance with its local frame, so that a
// static object need not be placed again at every shift. Found at run time, never imported, so that the
// plugin still loads in X-Plane 12.0 to 12.2, where static objects are placed again by the plugin.
#pragma once

#include "core/XPLMInterface.h"

// Looks the function up (at start): it is used only where the simulator reports XPLM 4.2 or later and
// offers it.
void ResolveInstanceAutoShift();
// Forgets it (at stop).
void ForgetInstanceAutoShift();
bool InstanceAutoShiftAvailable();
// True when the simulator now moves the instance with its frame.
bool SetInstanceAutoShift(XPLMInstanceRef instance);
