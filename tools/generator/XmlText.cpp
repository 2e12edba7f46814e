#include "tools/generator/XmlText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tvogen {

namespace {

std::size_t LineOf(const std::string& strText, std::size_t ulPos) {
    return 1 + static_cast<std::size_t>(std::count(strText.begin(), strText.begin() + ulPos, '\n'));
}

// The position just past the first strEnd at or after ulPos; the end of the text when there is none.
std::size_t PastNext(const std::string& strText, std::size_t ulPos, const char* strEnd) {
    const std::size_t found = strText.find(strEnd, ulPos);
    return found == std::string::npos ? strText.size() : found + std::strlen(strEnd);
}

// Past a declaration such as <!DOCTYPE ... [ ... ]>: its '>' closes it only outside brackets.
std::size_t PastDeclaration(const std::string& strText, std::size_t ulPos) {
    int intBrackets = 0;
    for (; ulPos < strText.size(); ++ulPos) {
        const char c = strText[ulPos];
        if (c == '[') {
            ++intBrackets;
        } else if (c == ']') {
            --intBrackets;
        } else if (c == '>' && intBrackets <= 0) {
            return ulPos + 1;
        }
    }
    return ulPos;
}

// Past a start tag; bSelfClosing tells whether it ended in "/>". Quoted values may hold '>'.
std::size_t PastStartTag(const std::string& strText, std::size_t ulPos, bool& bSelfClosing) {
    char chrQuote = 0;
    for (; ulPos < strText.size(); ++ulPos) {
        const char c = strText[ulPos];
        if (chrQuote != 0) {
            chrQuote = c == chrQuote ? 0 : chrQuote;
        } else if (c == '"' || c == '\'') {
            chrQuote = c;
        } else if (c == '>') {
            bSelfClosing = strText[ulPos - 1] == '/';
            return ulPos + 1;
        }
    }
    return ulPos;
}

void AppendUtf8(std::uint32_t ulCode, std::string& strOut) {
    if (ulCode < 0x80) {
        strOut += static_cast<char>(ulCode);
    } else if (ulCode < 0x800) {
        strOut += static_cast<char>(0xC0 | (ulCode >> 6));
        strOut += static_cast<char>(0x80 | (ulCode & 0x3F));
    } else if (ulCode < 0x10000) {
        strOut += static_cast<char>(0xE0 | (ulCode >> 12));
        strOut += static_cast<char>(0x80 | ((ulCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (ulCode & 0x3F));
    } else {
        strOut += static_cast<char>(0xF0 | (ulCode >> 18));
        strOut += static_cast<char>(0x80 | ((ulCode >> 12) & 0x3F));
        strOut += static_cast<char>(0x80 | ((ulCode >> 6) & 0x3F));
        strOut += static_cast<char>(0x80 | (ulCode & 0x3F));
    }
}

// The character a reference such as "#10" or "#x41" (without '&' and ';') stands for; throws for one that
// is not a character a line of a control file can hold.
std::uint32_t CharacterReference(const std::string& strName) {
    const bool bHex = strName.size() > 1 && (strName[1] == 'x' || strName[1] == 'X');
    const std::string digits = strName.substr(bHex ? 2 : 1);
    const char* const validDigits = bHex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.size() > 8 || digits.find_first_not_of(validDigits) != std::string::npos) {
        throw XmlTextError("the character reference &" + strName + "; is not a number");
    }
    const unsigned long ulCode = std::strtoul(digits.c_str(), nullptr, bHex ? 16 : 10);
    if (ulCode < 0x20 || ulCode == 0x7F || (ulCode >= 0xD800 && ulCode <= 0xDFFF) || ulCode > 0x10FFFF) {
        throw XmlTextError("the character reference &" + strName +
                           "; is a control character or no character at all; a line of Objects.tvo cannot "
                           "hold it");
    }
    return static_cast<std::uint32_t>(ulCode);
}

void AppendEntity(const std::string& strName, std::string& strOut) {
    static const struct {
        const char* strName;
        char chrValue;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& named : kNamed) {
        if (strName == named.strName) {
            strOut += named.chrValue;
            return;
        }
    }
    if (!strName.empty() && strName[0] == '#') {
        AppendUtf8(CharacterReference(strName), strOut);
        return;
    }
    throw XmlTextError("the entity reference &" + strName +
                       "; is not one XML defines; the generator does not expand entities, write the text "
                       "itself");
}

}  // namespace

void CheckXmlNesting(const std::string& strText, std::size_t ulMaxDepth) {
    std::size_t ulDepth = 0;
    std::size_t ulPos = strText.find('<');
    while (ulPos != std::string::npos && ulPos + 1 < strText.size()) {
        const char next = strText[ulPos + 1];
        if (strText.compare(ulPos, 4, "<!--") == 0) {
            ulPos = PastNext(strText, ulPos + 4, "-->");
        } else if (strText.compare(ulPos, 9, "<![CDATA[") == 0) {
            ulPos = PastNext(strText, ulPos + 9, "]]>");
        } else if (next == '?') {
            ulPos = PastNext(strText, ulPos + 2, "?>");
        } else if (next == '!') {
            ulPos = PastDeclaration(strText, ulPos + 2);
        } else if (next == '/') {
            ulDepth -= ulDepth > 0 ? 1 : 0;
            ulPos = PastNext(strText, ulPos + 2, ">");
        } else {
            bool bSelfClosing = false;
            const std::size_t ulStart = ulPos;
            ulPos = PastStartTag(strText, ulPos + 1, bSelfClosing);
            if (!bSelfClosing && ++ulDepth > ulMaxDepth) {
                throw XmlTextError("elements are nested more than " + std::to_string(ulMaxDepth) +
                                   " deep at line " + std::to_string(LineOf(strText, ulStart)) +
                                   "; a WED export nests three deep");
            }
        }
        ulPos = strText.find('<', ulPos);
    }
}

std::string DecodeXmlValue(const char* chrValue, std::size_t ulSize) {
    std::string out;
    out.reserve(ulSize);
    for (std::size_t i = 0; i < ulSize; ++i) {
        const char c = chrValue[i];
        if (c == '\t' || c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const char* end = static_cast<const char*>(std::memchr(chrValue + i, ';', ulSize - i));
        if (end == nullptr) {
            throw XmlTextError("a '&' starts no entity reference (write &amp; for the character)");
        }
        const std::size_t ulEnd = static_cast<std::size_t>(end - chrValue);
        AppendEntity(std::string(chrValue + i + 1, ulEnd - i - 1), out);
        i = ulEnd;
    }
    return out;
}

}  // namespace tvogen
