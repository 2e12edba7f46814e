// What tarvelo-sim needs to know of the scenery before the plugin runs: where to put the aircraft.
#pragma once

#include <string>

// The centre of the first package's bounds in "Custom Scenery" under root, taking the folders in the order of
// the directory listing (the order in which the plugin scans them) and, for a multi-package, its first
// listed sub-package. Returns false when no package with four readable bounds is found.
bool FindFirstPackageCentre(const std::string& root, double& dblLat, double& dblLon);
