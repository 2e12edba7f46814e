// The plugin's identity and version, as the simulator and the scenery authors see them.
#pragma once

// Returned to the simulator at start.
constexpr const char* kPluginName = "Tarvelo v1.13.2";
constexpr const char* kPluginSignature = "tarvelo.scenery.plugin";
constexpr const char* kPluginDescription =
    "Provides system for plugin drawn objects (static and animated) and manipulation of datarefs.";

// Where users report a failed shutdown (quoted in that error message).
constexpr const char* kMakerWebAddress = "https://github.com/tarvelo/tarvelo/issues";

// The version an Init file's MINVER line is checked against, in hundredths (1.13 passes, 1.14 does not),
// and as it is written in the version messages.
constexpr int kPluginVersionHundredths = 113;
constexpr const char* kPluginVersionText = "1.132000";
