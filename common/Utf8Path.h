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

// A file-system path as messages show it, in one separator: on Windows '\' throughout, where the
// simulator's native paths, std::filesystem's own joins and what an author types mix both
// ("Custom Scenery\My Field/Objects.tvo"); elsewhere unchanged, '\' being an ordinary character of a file
// name there.
std::string ShownPath(std::string strPath);
std::string ShownPath(const std::filesystem::path& pathFile);
// The same for the given separator: '\' turns every '/' into '\'; any other keeps the text as it is.
std::string ShownPathWith(std::string strPath, char chrSeparator);

// The arguments after the program's name of a Windows program started through wmain (UTF-16), as UTF-8
// text, so that folders with any characters reach the readers intact.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
