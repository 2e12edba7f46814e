// Windows' ANSI code page as the simulator's legacy paths use it, modelled as Windows-1252 (the code page of
// Western European Windows installations).
#pragma once

#include <string>

namespace simhost {
namespace detail {

// The Windows-1252 bytes of UTF-8 text. A character the code page lacks becomes '?', as Windows' ANSI
// conversion writes it; so does every byte of malformed UTF-8.
std::string Cp1252FromUtf8(const std::string& strUtf8);

// The UTF-8 text of Windows-1252 bytes. The five bytes the code page leaves undefined become the control
// characters of the same number, as Windows reads them.
std::string Utf8FromCp1252(const std::string& strCp1252);

}  // namespace detail
}  // namespace simhost
