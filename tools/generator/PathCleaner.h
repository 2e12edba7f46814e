// Cleans the folder path an author types or pastes: surrounding quotes, mixed and doubled separators, and
// parent-folder steps. Purely textual; links are followed afterwards (Platform.h).
#pragma once

#include <string>

namespace tvogen {

#if defined(_WIN32)
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

// separator is the one the result uses; the other of '/' and '\' is turned into it. A doubled separator at
// the very start stays, so network paths (\\server\share) keep their form.
std::string CleanPathText(std::string strRaw, char chrSeparator = kNativeSeparator);

}  // namespace tvogen
