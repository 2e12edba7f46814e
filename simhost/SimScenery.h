// What tarvelo-sim needs to know of the scenery outside the plugin: where to put the aircraft, and which
// package folders the preview page draws.
#pragma once

#include <string>
#include <vector>

struct SimSceneryPackage {
    std::string strFolder;  // the folder holding the package's control files
    std::string strName;    // the folder below "Custom Scenery", for people
    bool bHaveBounds = false;
    double dblNorth = 0.0;  // degrees
    double dblSouth = 0.0;
    double dblEast = 0.0;
    double dblWest = 0.0;
};

// Every package in "Custom Scenery" under root, taking the folders in the order of the directory listing
// (the order in which the plugin scans them) and a multi-package's sub-packages in the order listed. Bounds
// come from the first four numbers after the Init file's debug line; a package without readable bounds is
// listed with bHaveBounds false.
std::vector<SimSceneryPackage> ListSceneryPackages(const std::string& strRoot);

// The centre of the first package's bounds. Returns false when no package with four readable bounds is found.
bool FindFirstPackageCentre(const std::string& strRoot, double& dblLat, double& dblLon);
