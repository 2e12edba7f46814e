// The fatal-error latch: set by a per-frame loop or activation pass that caught an error, so that the plugin
// stops doing work that keeps failing; cleared only by disabling the plugin.
#pragma once

extern bool boolFatalError;
