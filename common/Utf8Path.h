// File names travel through Tarvelo as UTF-8 text, as the simulator hands them over on every platform.
// On Windows a narrow string given to a file function is read in the system's ANSI code page instead, so a
// folder such as "C:\Users\Usuário" would not be found: convert at the point where a file is opened or a
// folder is listed. On Linux and the Mac both functions change nothing.
#pragma once

#include <filesystem>
#include <string>

// The path named by UTF-8 text.
std::filesystem::path PathFromUtf8(const std::string& strText);

// The UTF-8 text of a path.
std::string Utf8FromPath(const std::filesystem::path& pathFile);
