// File names travel through Tarvelo as UTF-8 text, as the simulator hands them over on every platform.
// On Windows a narrow string given to a file function is read in the system's ANSI code page instead, so a
// folder such as "C:\Users\Usuário" would not be found: convert at the point where a file is opened or a
// folder is listed. On Linux and the Mac both functions change nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The path named by UTF-8 text.
std::filesystem::path PathFromUtf8(const std::string& strText);

// The UTF-8 text of a path.
std::string Utf8FromPath(const std::filesystem::path& pathFile);

// The arguments after the program's name of a Windows program started through wmain (UTF-16), as UTF-8
// text, so that folders with any characters reach the readers intact.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
