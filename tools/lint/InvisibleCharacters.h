// Characters that an editor does not show but that change what the plugin reads: a byte-order mark
// before the first keyword, a tab where a comma was meant, a space kept at the start or end of a name.
// The readers report what these do (an unknown command, a wrong field count); this says why.
#pragma once

#include <string>

class DiagnosticSink;

// strFile names the file in the findings; bObjectsFile marks an Objects.tvo, whose object paths and
// branch operands the plugin trims itself.
void CheckInvisibleCharacters(const std::string& strText, const std::string& strFile, bool bObjectsFile,
                              DiagnosticSink& sink);
