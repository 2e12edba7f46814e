#include "core/ReadDiagnostics.h"

#include <cerrno>
#include <cstdlib>

#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"

namespace {

// Builds the start of a message, so command LOAD, label latitude and text abc give "LOAD: latitude
// 'abc'"; the caller appends the verdict.
std::string Subject(const LinePlace& place, std::string_view strField, const char* chrWhat) {
    std::string strText(place.strCommand);
    strText += ": ";
    strText += chrWhat;
    strText += ' ';
    strText += QuoteField(strField);
    return strText;
}

// Runs a NumParse conversion; its bare "stod"-style errors become errors that name the place.
template <typename Convert>
auto ReadField(const LinePlace& place, std::string_view strField, const char* chrWhat,
               const char* chrExpected, Convert convert) -> decltype(convert(strField)) {
    try {
        return convert(strField);
    } catch (const std::invalid_argument&) {
        throw PlacedInvalidArgument(place.strFile, place.intLine,
                                    Subject(place, strField, chrWhat) + " is not " + chrExpected);
    } catch (const std::out_of_range&) {
        throw PlacedOutOfRange(place.strFile, place.intLine,
                               Subject(place, strField, chrWhat) + " is out of range for " + chrExpected);
    }
}

}  // namespace

std::string PlaceText(const std::string& strFile, int intLine, const std::string& strMessage) {
    return ShownPath(strFile) + ":" + std::to_string(intLine) + ": " + strMessage;
}

std::string VisibleText(std::string_view strShown) {
    std::string strText;
    for (std::size_t i = 0; i < strShown.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(strShown[i]);
        if (strShown.compare(i, 3, "\xEF\xBB\xBF") == 0) {
            strText += "<BOM>";
            i += 2;
        } else if (strShown.compare(i, 2, "\xC2\xA0") == 0) {
            strText += "<NBSP>";
            i += 1;
        } else if (c == '\t') {
            strText += "<TAB>";
        } else if (c == '\r') {
            strText += "<CR>";
        } else if (c < 0x20 || c == 0x7F) {
            const char chrHex[] = "0123456789ABCDEF";
            strText += std::string("<0x") + chrHex[c >> 4] + chrHex[c & 15] + ">";
        } else {
            strText += static_cast<char>(c);
        }
    }
    return strText;
}

std::string QuoteField(std::string_view strField) {
    constexpr std::size_t kLongest = 60;
    return "'" + VisibleText(strField.substr(0, kLongest)) + (strField.size() > kLongest ? "...'" : "'");
}

double ReadDoubleField(const LinePlace& place, std::string_view strField, const char* chrWhat) {
    return ReadField(place, strField, chrWhat, "a number",
                     [](std::string_view strS) { return StrToDouble(strS); });
}

float ReadFloatField(const LinePlace& place, std::string_view strField, const char* chrWhat) {
    return ReadField(place, strField, chrWhat, "a number",
                     [](std::string_view strS) { return StrToFloat(strS); });
}

int ReadIntField(const LinePlace& place, std::string_view strField, const char* chrWhat) {
    return ReadField(place, strField, chrWhat, "a whole number",
                     [](std::string_view strS) { return StrToInt(strS); });
}

std::uint32_t ReadUnsignedField(const LinePlace& place, std::string_view strField, const char* chrWhat) {
    // Converted in a wider type first, so that the range test sees the written value before it is
    // narrowed.
    const long long llValue = ReadField(place, strField, chrWhat, "a whole number",
                                        [](std::string_view strS) { return StrToLongLong(strS); });
    if (llValue < -2147483648LL || llValue > 4294967295LL) {
        throw PlacedOutOfRange(place.strFile, place.intLine,
                               Subject(place, strField, chrWhat) + " is out of range (0 to 4294967295)");
    }
    // The cast is modulo 2^32, so -2 becomes 4294967294, while 4294967296 was already refused
    // above.
    return static_cast<std::uint32_t>(llValue);
}

void LogWarningSink::Report(const Diagnostic& diagnostic) {
    Logger.Warning(PlaceText(diagnostic.strFile, diagnostic.intLine, diagnostic.strMessage));
}

namespace {
constexpr std::size_t kIgnoredLinesShown = 10;
}

void IgnoredLines::Add(int intLine) {
    ++intCount;
    if (vctShown.size() < kIgnoredLinesShown) {
        vctShown.push_back(intLine);
    }
}

void IgnoredLines::Report(const std::string& strFile) const {
    if (intCount == 0) {
        return;
    }
    std::string strLines;
    for (std::size_t i = 0; i < vctShown.size(); ++i) {
        const bool bLast = i + 1 == vctShown.size() && intCount == static_cast<int>(vctShown.size());
        strLines += (i == 0 ? "" : bLast ? " and " : ", ") + std::to_string(vctShown[i]);
    }
    const int intMore = intCount - static_cast<int>(vctShown.size());
    if (intMore > 0) {
        strLines += " and " + std::to_string(intMore) + " more";
    }
    Logger.Warning(PlaceText(
        strFile, vctShown.front(),
        intCount == 1
            ? "1 line of this file is ignored (an unknown command, or a field count the plugin does not "
              "read): "
              "line " +
                  strLines + "; tarvelo-lint tells why"
            : std::to_string(intCount) +
                  " lines of this file are ignored (unknown commands, or field counts the plugin does not "
                  "read): lines " +
                  strLines + "; tarvelo-lint tells why of each"));
}

void ReportUnreadableFile(const TextFile& file, const std::string& strFile, DiagnosticSink* ptrSink) {
    if (file.strError.empty()) {
        return;
    }
    if (ptrSink != nullptr) {
        ptrSink->Error(
            strFile, 0,
            "the file cannot be read: " + file.strError + "; the plugin loads the package without it");
        return;
    }
    Logger.Error(ShownPath(strFile) + ": the file cannot be read: " + file.strError +
                 "; the package loads without it");
}
