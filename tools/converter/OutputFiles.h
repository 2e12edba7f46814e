// The converter's files on disk: where they go, and how they replace what is there without losing it.
//
// Paths stay the narrow text the user typed or passed, handed to the C library as they are (on Windows in
// the ANSI code page, the same in which the input was opened), so that the outputs land in the folder the
// input was read from whatever characters its name holds.
#pragma once

#include <filesystem>
#include <string>

namespace tvoconv {

#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// The input's folder with its final separator ('/', and on Windows '\' too); empty for a bare file name,
// which lies in the current folder.
std::string FolderOf(const std::string& strPath, bool bBackslashSeparates = kBackslashSeparates);

// The path as the user can find it: a relative one joined to the current folder.
std::string DisplayPath(const std::string& strPath);

// The file named by the narrow text (on Windows read in the ANSI code page, as the C library reads it), and
// back.
std::filesystem::path NativePath(const std::string& strPath);
std::string NarrowPath(const std::filesystem::path& pathFile);

}  // namespace tvoconv
