#include "tools/generator/NumberText.h"

#include <cerrno>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "common/NumParse.h"

namespace tvogen {

namespace {

// The file readers' conversions name the failing function; authors are used to the longer texts.
template <typename Result, typename Convert>
Result WithAuthorMessages(const char* strName, Convert convert) {
    try {
        return convert();
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(std::string("invalid ") + strName + " argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(std::string(strName) + " argument out of range");
    }
}

}  // namespace

std::string FormatSignificant(double dblValue, int intDigits) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(intDigits) << dblValue;
    return out.str();
}

double ParseDouble(const std::string& strText) {
    return WithAuthorMessages<double>("stod", [&] { return StrToDouble(strText); });
}

float ParseFloat(const std::string& strText) {
    return WithAuthorMessages<float>("stof", [&] { return StrToFloat(strText); });
}

std::uint64_t ParseUInt64(const std::string& strText) {
    // Integer syntax does not vary with the locale, so the C library's conversion is safe here.
    const char* begin = strText.c_str();
    char* end = nullptr;
    int savedErrno = errno;
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 10);
    bool bOutOfRange = errno == ERANGE;
    errno = savedErrno;
    if (end == begin) {
        throw std::invalid_argument("invalid stoull argument");
    }
    if (bOutOfRange) {
        throw std::out_of_range("stoull argument out of range");
    }
    return static_cast<std::uint64_t>(value);
}

}  // namespace tvogen
