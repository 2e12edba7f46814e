#include "simhost/preview/HtmlText.h"

#include <cmath>
#include <cstdio>

#include "common/NumParse.h"

namespace {

const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::string UnicodeEscape(unsigned int ulCode) {
    // Room for the backslash, the u, four hex digits and the closing zero, so codes up to 0xffff
    // fit.
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "\\u%04x", ulCode);
    return buffer;
}

}  // namespace

std::string HtmlEscape(const std::string& strText) {
    std::string escaped;
    escaped.reserve(strText.size());
    for (char c : strText) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would compare as
        // below 0x20 and be replaced.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
                    escaped += kReplacement;
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

std::string JsonString(const std::string& strText) {
    std::string json = "\"";
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const char c = strText[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&' || byte == 0x7f) {
            json += UnicodeEscape(byte);
        } else if (byte == 0xE2 && i + 2 < strText.size() &&
                   static_cast<unsigned char>(strText[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(strText[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(strText[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 end a line in older JavaScript.
            json += UnicodeEscape(static_cast<unsigned char>(strText[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            // Skips the two continuation bytes that the escape already covers.
            i += 2;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string PageNumber(double dblValue, int intDecimals) {
    if (!std::isfinite(dblValue)) {
        return "0";
    }
    std::string text = FormatFixed(dblValue, intDecimals);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}
