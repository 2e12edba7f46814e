// Reloading packages while the simulator runs.
//
// New files are always read into a new package first. Only a package that loads replaces the running one,
// which is deactivated first; the activation loop activates the new one when the aircraft is in range. A
// package that fails to load leaves the running version exactly as it was, and the log names the file and
// line that stopped it. Dataref registrations follow the packages: names that stay keep their registration
// and value, names no package declares any more are unregistered, new names are registered.
//
// The simulator holds addresses inside active packages, so an active package is never moved: a replaced
// package is deactivated before it is overwritten, and when the list must move its elements (a package
// dropped from the middle, or the list growing past its capacity) the packages that move are deactivated
// first and come back through the activation loop.
#pragma once

#include <string>
#include <vector>

#include "core/SceneryPackage.h"

// The folder of a package's control files; names the package across reloads.
std::string PackageKey(const SceneryPackage& package);
// Its control files: Init.tvo, Objects.tvo, Datarefs.tvo, PCL.tvo.
std::vector<std::string> PackageControlFiles(const SceneryPackage& package);
// The Packages.tvo that lists a sub-package; empty for an ordinary package.
std::string PackageListFile(const SceneryPackage& package);

enum class ReloadOutcome { Reloaded, Kept, Dropped, Unknown };

// Reloads the running package with this key from its files. strProblem, when not empty, says why its files
// cannot be read now (a control file deleted or turned into a folder): the running version stays and the
// reason is logged. A package whose folder is gone is deactivated and dropped.
ReloadOutcome ReloadPackage(const std::string& strKey, const std::string& strProblem);

// Scans "Custom Scenery" again. With bReplace every package that loads replaces its running version;
// without, running packages stay as they are and only new ones are added. Packages whose folder is gone are
// dropped; packages that fail to load keep running. A scan that cannot read "Custom Scenery" is logged and
// changes nothing. Returns the keys of the packages that are new or were replaced.
std::vector<std::string> RescanPackages(bool bReplace);
