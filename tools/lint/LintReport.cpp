#include "tools/lint/LintReport.h"

#include <cstdio>
#include <string>

#include "common/Utf8Path.h"

namespace {

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

// Only a count of 1 goes without the "s": 0 gives "0 errors", 1 gives "1 error".
std::string Plural(int intCount, const char* chrWord) {
    return std::to_string(intCount) + " " + chrWord + (intCount == 1 ? "" : "s");
}

std::string Summary(const LintResult& result) {
    return Plural(result.intPackages, "package") +
           " checked: " + Plural(result.Count(Severity::Error), "error") + ", " +
           Plural(result.Count(Severity::Warning), "warning");
}

// The length of the well-formed UTF-8 sequence at strText[i], or 0 when the byte there starts none.
std::size_t Utf8SequenceLength(const std::string& strText, std::size_t i) {
    const auto byte = [&strText](std::size_t k) { return static_cast<unsigned char>(strText[k]); };
    const unsigned char lead = byte(i);
    std::size_t ulLength = 0;
    unsigned char lowest = 0x80;  // the range the first continuation byte must lie in
    unsigned char highest = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        ulLength = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        ulLength = 3;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        ulLength = 4;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + ulLength > strText.size() || byte(i + 1) < lowest || byte(i + 1) > highest) {
        return 0;
    }
    for (std::size_t k = i + 2; k < i + ulLength; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return ulLength;
}

// A JSON string: quotes, backslashes and control characters escaped. Well-formed UTF-8 goes as it is; any
// other byte (a Latin-1 file name or field) is taken as the Latin-1 character it most likely is, so that
// the report is always valid UTF-8.
std::string JsonString(const std::string& strText) {
    std::string strOut = "\"";
    char chrEscape[8];
    for (std::size_t i = 0; i < strText.size();) {
        const char c = strText[i];
        const unsigned char uc = static_cast<unsigned char>(c);
        const std::size_t ulLength = Utf8SequenceLength(strText, i);
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += c;
        } else if (uc < 0x20 || ulLength == 0) {
            std::snprintf(chrEscape, sizeof chrEscape, "\\u%04x", static_cast<unsigned>(uc));
            strOut += chrEscape;
        } else {
            strOut.append(strText, i, ulLength);
            i += ulLength;
            continue;
        }
        ++i;
    }
    return strOut + "\"";
}

}  // namespace

void WriteTextReport(const LintResult& result, std::ostream& out) {
    for (const Diagnostic& d : result.vctDiagnostics) {
        out << ShownPath(d.strFile);
        if (d.intLine > 0) {
            out << ':' << d.intLine;
        }
        out << ": " << SeverityName(d.severity) << ": " << d.strMessage << '\n';
    }
    out << "tarvelo-lint: " << Summary(result) << '\n';
}

void WriteJsonReport(const LintResult& result, std::ostream& out) {
    out << "{\n  \"packages\": " << result.intPackages << ",\n  \"errors\": " << result.Count(Severity::Error)
        << ",\n  \"warnings\": " << result.Count(Severity::Warning) << ",\n  \"diagnostics\": [";
    const char* chrSeparator = "\n";
    for (const Diagnostic& d : result.vctDiagnostics) {
        out << chrSeparator << "    {\"file\": " << JsonString(ShownPath(d.strFile))
            << ", \"line\": " << d.intLine << ", \"severity\": \"" << SeverityName(d.severity)
            << "\", \"message\": " << JsonString(d.strMessage) << "}";
        chrSeparator = ",\n";
    }
    out << (result.vctDiagnostics.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
