// Plugin-wide preferences and the simulator paths they come with.
#pragma once

#include <string>

extern bool PREF_bUseSimTime;       // animation clock from the simulator's date and time
extern bool PREF_bPersistentCache;  // keep loaded objects across deactivation
extern bool PREF_bDebug;            // write Verbose log lines
extern char PREF_chrDirSep;         // the simulator's directory separator
extern std::string PREF_strXPPath;  // simulator root folder, native path
extern std::string PREF_strCSPath;  // its "Custom Scenery" folder
