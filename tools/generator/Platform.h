// The few services the generator needs from the operating system: clearing the console, finding the folder
// of the running program, and following links and shortcuts.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace tvogen {

// Clears the console window that out writes to (on Linux with the terminal's escape sequence).
void ClearConsole(std::ostream& out);

// The folder holding the running executable. Throws std::filesystem::filesystem_error when the system
// cannot tell.
std::filesystem::path ExecutableFolder();

// Follows symbolic links (at most 40, so a cycle cannot hang the program) and, on Windows, ".lnk" shell
// shortcuts. A path that is neither, or that cannot be resolved, comes back unchanged.
std::string ResolveLinks(const std::string& strPath);

}  // namespace tvogen
