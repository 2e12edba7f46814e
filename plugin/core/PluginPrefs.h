// Plugin-wide preferences and the simulator paths they come with.
#pragma once

#include <string>
#include <string_view>

class DiagnosticSink;

extern bool PREF_bUseSimTime;       // animation clock from the simulator's date and time
extern bool PREF_bPersistentCache;  // keep loaded objects across deactivation
extern bool PREF_bDebug;            // write Verbose log lines
extern bool PREF_bReload;           // watch every package's files and reload on change
extern bool PREF_bAvoid;            // traffic stops for the user's aircraft (packages may say otherwise)
extern char PREF_chrDirSep;         // the simulator's directory separator
extern std::string PREF_strXPPath;  // simulator root folder, native path
extern std::string PREF_strCSPath;  // its "Custom Scenery" folder

// Sets the paths from the simulator and reads Resources/plugins/Tarvelo/Prefs.tvo under its root, if there:
// "TIMEMODE,SIM", "PRESISTENT_CACHE,TRUE" and "DEBUG,TRUE" switch the three preferences on, and "RELOAD,TRUE"
// reloading on change for every package, "AVOID,TRUE" traffic that stops for the user's aircraft in every
// package that does not switch it off in its Init.tvo; any other value of those keys switches them off. Time
// mode, debug, reload and avoid start off at every read; the cache setting keeps its previous value unless
// the file sets it. A Prefs.tvo that cannot be read is reported and ignored; errors getting the paths reach
// the caller.
void InitPluginPrefs();

// Applies the lines of a Prefs.tvo text (strFile names it in messages). With a sink, lines that are passed
// over (unknown keys, a key without a value) are reported as warnings.
void ReadPrefsText(std::string_view strText, const std::string& strFile, DiagnosticSink* ptrSink = nullptr);
