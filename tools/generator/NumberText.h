// Numbers as the generator reads them from doc.osm and writes them into the control files.
//
// Output never depends on the process locale (always '.'; fixed notation is common/NumParse's FormatFixed),
// and conversion errors carry the texts that authors see in the log ("invalid stod argument", "stoull
// argument out of range", ...).
#pragma once

#include <cstdint>
#include <string>

namespace tvogen {

// The stream's default notation with the given number of significant digits.
std::string FormatSignificant(double dblValue, int intDigits);

// Leading white space skipped, the longest numeric prefix taken, the rest ignored. Throw
// std::invalid_argument("invalid sto* argument") or std::out_of_range("sto* argument out of range").
double ParseDouble(const std::string& strText);
float ParseFloat(const std::string& strText);
// Unsigned decimal with the standard conversion's rules: a leading '-' negates modulo 2^64, so a negative
// id still maps to one and the same value wherever it is written.
std::uint64_t ParseUInt64(const std::string& strText);

}  // namespace tvogen
