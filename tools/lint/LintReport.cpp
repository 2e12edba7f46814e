/*
 * Writes a finished result as text or JSON, keeping the diagnostics in the order they arrive. Both
 * forms take their totals from the same counts in the result.
 */
#include "tools/lint/LintReport.h"

#include <cstdio>
#include <string>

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

// A JSON string: quotes, backslashes and control characters escaped; other bytes as they are.
std::string JsonString(const std::string& strText) {
    std::string strOut = "\"";
    for (char c : strText) {
        // char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be negative, pass
        // the test below 0x20 and be escaped wrongly.
        const unsigned char uc = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += c;
        } else if (uc < 0x20) {
            // The escape takes six characters and a terminating zero, so it fits in 8 bytes.
            char chrEscape[8];
            std::snprintf(chrEscape, sizeof chrEscape, "\\u%04x", static_cast<unsigned>(uc));
            strOut += chrEscape;
        } else {
            strOut += c;
        }
    }
    return strOut + "\"";
}

}  // namespace

void WriteTextReport(const LintResult& result, std::ostream& out) {
    for (const Diagnostic& d : result.vctDiagnostics) {
        out << d.strFile;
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
    // The separator goes before each entry and becomes a comma after the first, since JSON allows
    // no comma after the last one.
    const char* chrSeparator = "\n";
    for (const Diagnostic& d : result.vctDiagnostics) {
        out << chrSeparator << "    {\"file\": " << JsonString(d.strFile) << ", \"line\": " << d.intLine
            << ", \"severity\": \"" << SeverityName(d.severity)
            << "\", \"message\": " << JsonString(d.strMessage) << "}";
        chrSeparator = ",\n";
    }
    // An empty list closes on the same line as its opening bracket.
    out << (result.vctDiagnostics.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
