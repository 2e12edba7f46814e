// X-Plane's list of its own datarefs, in the format of the DataRefs.txt it ships in Resources/plugins: a
// first line with the list's version, then one dataref a line, its fields separated by tabs:
//
//     sim/time/paused	int	n	boolean	Is the sim paused?
//
// the name, the type ("int", "float", "double", or an array "int[8]", "float[16]", "byte[40]"), whether
// plugins may write it ("y" or "n"), and optionally its units and a description. The stand-in publishes
// what such a list holds, and tarvelo-lint judges the sim/ names a package uses against it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/XPLMInterface.h"

struct ListedDataref {
    std::string strName;
    std::string strType;  // as written: "float", "int[8]"
    XPLMDataTypeID intType = xplmType_Unknown;
    bool bWritable = false;
    std::string strUnits;
};

// A line the list cannot hold; what() reads "FILE:LINE: reason".
class DatarefListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The datarefs of the list's text, in its order; strFile names it in errors. Throws DatarefListError.
std::vector<ListedDataref> ParseDatarefList(std::string_view strText, const std::string& strFile);
// The same from a file; a file that cannot be read is a DatarefListError too.
std::vector<ListedDataref> ReadDatarefList(const std::string& strPath);

// The scalar types Tarvelo reads and writes.
inline bool IsScalarType(XPLMDataTypeID intType) {
    return (intType & (xplmType_Int | xplmType_Float | xplmType_Double)) != 0;
}
