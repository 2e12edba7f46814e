// Finding the plugin's packages in the simulator's "Custom Scenery" folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>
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
// The same scan into vctOut instead of the package list. vctTried gets the control-file folder of every
// package whose reading was tried, loaded or not.
void LoadSceneriesInto(std::vector<SceneryPackage>& vctOut, std::vector<std::string>& vctTried);

// Reads the text of a Packages.tvo (strFile names it in messages) and hands
// each listed sub-folder, normalised ('\\' as '/', '.' and '..' folded), with
// its line number to fnOnLine, in file order. A line of line ends only throws
// std::invalid_argument naming the file and line, and the lines after it are
// not read; with a sink it is reported there and reading goes on.
void ReadPackagesText(std::string_view strText, const std::string& strFile,
                      const std::function<void(const std::string& strSubPath, int intLine)>& fnOnLine,
                      DiagnosticSink* ptrSink = nullptr);
