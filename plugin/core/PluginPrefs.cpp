#include "core/PluginPrefs.h"

bool PREF_bUseSimTime = false;
bool PREF_bPersistentCache = false;
bool PREF_bDebug = false;
char PREF_chrDirSep = '/';
std::string PREF_strXPPath;
std::string PREF_strCSPath;
