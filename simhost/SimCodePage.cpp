#include "simhost/SimCodePage.h"

#include <cstdint>

namespace simhost {
namespace detail {

namespace {

// The characters of bytes 0x80 to 0x9F; the other bytes above 0x7F are the Latin-1 characters of their
// number. Zero marks a byte the code page leaves undefined.
constexpr char32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ByteOf(char32_t chrCode) {
    if (chrCode < 0x80 || (chrCode >= 0xA0 && chrCode <= 0xFF)) {
        return static_cast<char>(chrCode);
    }
    for (unsigned i = 0; i < 32; ++i) {
        // An undefined byte came in as the control character of its number and goes back as that byte.
        const char32_t code = kHighControls[i] != 0 ? kHighControls[i] : 0x80 + i;
        if (code == chrCode) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// One character of UTF-8 from pos on; pos moves past it. False for a malformed sequence, of which one
// byte is consumed.
bool NextCodePoint(const std::string& strText, std::size_t& ulPos, char32_t& chrCode) {
    const auto lead = static_cast<unsigned char>(strText[ulPos++]);
    int intFollow = 0;
    if (lead < 0x80) {
        chrCode = lead;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        intFollow = 1;
        chrCode = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        intFollow = 2;
        chrCode = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        intFollow = 3;
        chrCode = lead & 0x07;
    } else {
        return false;
    }
    std::size_t pos = ulPos;
    for (int i = 0; i < intFollow; ++i, ++pos) {
        if (pos >= strText.size() || (static_cast<unsigned char>(strText[pos]) & 0xC0) != 0x80) {
            return false;
        }
        chrCode = (chrCode << 6) | (static_cast<unsigned char>(strText[pos]) & 0x3F);
    }
    static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    if (chrCode < kSmallest[intFollow] || chrCode > 0x10FFFF || (chrCode >= 0xD800 && chrCode <= 0xDFFF)) {
        return false;
    }
    ulPos = pos;
    return true;
}

void AppendUtf8(char32_t chrCode, std::string& strOut) {
    if (chrCode < 0x80) {
        strOut += static_cast<char>(chrCode);
    } else if (chrCode < 0x800) {
        strOut += static_cast<char>(0xC0 | (chrCode >> 6));
        strOut += static_cast<char>(0x80 | (chrCode & 0x3F));
    } else {
        strOut += static_cast<char>(0xE0 | (chrCode >> 12));
        strOut += static_cast<char>(0x80 | ((chrCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (chrCode & 0x3F));
    }
}

}  // namespace

std::string Cp1252FromUtf8(const std::string& strUtf8) {
    std::string out;
    out.reserve(strUtf8.size());
    std::size_t pos = 0;
    while (pos < strUtf8.size()) {
        char32_t code = 0;
        out += NextCodePoint(strUtf8, pos, code) ? ByteOf(code) : '?';
    }
    return out;
}

std::string Utf8FromCp1252(const std::string& strCp1252) {
    std::string out;
    out.reserve(strCp1252.size());
    for (char chr : strCp1252) {
        const auto byte = static_cast<unsigned char>(chr);
        const bool bHighControl = byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0;
        AppendUtf8(bHighControl ? kHighControls[byte - 0x80] : static_cast<char32_t>(byte), out);
    }
    return out;
}

}  // namespace detail
}  // namespace simhost
