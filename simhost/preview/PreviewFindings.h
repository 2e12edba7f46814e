// What lint and the run's log say about the packages of the preview page, each finding given to its package
// and placed where its line puts it on the map.
#pragma once

#include <string>

#include "simhost/preview/PreviewScene.h"

// Lint's findings for every package under strRoot, then the errors and warnings of a run's log (null: no
// run was made), each given to the package whose file it names and placed by its line: on the waypoint or
// static object of an Objects.tvo line (a command line on the waypoint it follows, a route's line on the
// route's first waypoint), on the bounds for Init.tvo. What names no package shown goes to scene.vctOther.
// The log also tells which packages the plugin activated.
void AddFindings(const std::string& strRoot, const std::string* ptrLog, PreviewScene& scene);
