// Finding the plugin's packages in the simulator's "Custom Scenery" folder.
#pragma once

#include <string>
#include <vector>

#include "core/SceneryPackage.h"

// The loaded packages, in the order they were loaded; the only packages the
// activation loop looks at.
extern std::vector<SceneryPackage> vctSpEnabledSceneries;

// Scans "Custom Scenery" one level deep and appends every package that loads: a
// folder with an Init.tvo, or each sub-folder listed in a folder's
// Packages.tvo. A package that fails is reported, loaded once more in debug
// mode so the log shows where it broke, and skipped. Only a failure to open or
// step through the "Custom Scenery" folder itself escapes, as
// std::filesystem::filesystem_error.
void LoadSceneries();
