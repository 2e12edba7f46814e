#include "simhost/SimDatarefList.h"

#include <cctype>

#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"

namespace {

// The fields of a line: tab-separated as X-Plane writes them; a line without tabs (typed by hand) is split
// at runs of blanks, the description then being what follows the units.
std::vector<std::string> SplitFields(std::string_view strLine) {
    const char chrSeparator = strLine.find('\t') != std::string_view::npos ? '\t' : ' ';
    std::vector<std::string> vctFields;
    std::string strField;
    for (char chr : strLine) {
        if (chr == chrSeparator) {
            if (!strField.empty()) {
                vctFields.push_back(strField);
            }
            strField.clear();
        } else if (chr != '\r') {
            strField += chr;
        }
    }
    if (!strField.empty()) {
        vctFields.push_back(strField);
    }
    return vctFields;
}

// "float[16]" is a float array; the count must be a whole number.
bool ReadType(const std::string& strType, XPLMDataTypeID& intType) {
    const std::size_t ulBracket = strType.find('[');
    const std::string strBase = strType.substr(0, ulBracket);
    if (ulBracket != std::string::npos) {
        const std::string strCount = strType.substr(ulBracket + 1);
        if (strCount.size() < 2 || strCount.back() != ']' ||
            strCount.find_first_not_of("0123456789") != strCount.size() - 1) {
            return false;
        }
        if (strBase == "int") {
            intType = xplmType_IntArray;
        } else if (strBase == "float") {
            intType = xplmType_FloatArray;
        } else if (strBase == "byte") {
            intType = xplmType_Data;
        } else {
            return false;
        }
        return true;
    }
    if (strBase == "int") {
        intType = xplmType_Int;
    } else if (strBase == "float") {
        intType = xplmType_Float;
    } else if (strBase == "double") {
        intType = xplmType_Double;
    } else {
        return false;
    }
    return true;
}

[[noreturn]] void Fail(const std::string& strFile, int intLine, const std::string& strWhy) {
    throw DatarefListError(strFile + ":" + std::to_string(intLine) + ": " + strWhy);
}

}  // namespace

std::vector<ListedDataref> ParseDatarefList(std::string_view strText, const std::string& strFile) {
    std::vector<ListedDataref> vctList;
    LineCursor lines(strText);
    std::string_view strLine;
    while (lines.Next(strLine)) {
        const int intLine = lines.LineNumber();
        const std::vector<std::string> vctFields = SplitFields(strLine);
        // The first line is the list's version ("2 1208 ..."), never a name.
        if (vctFields.empty() ||
            (intLine == 1 && std::isdigit(static_cast<unsigned char>(vctFields[0][0])))) {
            continue;
        }
        if (vctFields.size() < 3) {
            Fail(strFile, intLine, "a dataref needs a name, a type and y or n for writable");
        }
        ListedDataref dataref;
        dataref.strName = vctFields[0];
        dataref.strType = vctFields[1];
        if (!ReadType(vctFields[1], dataref.intType)) {
            Fail(strFile, intLine, "unknown type \"" + vctFields[1] + "\" of " + vctFields[0]);
        }
        if (vctFields[2] != "y" && vctFields[2] != "n") {
            Fail(strFile, intLine, "writable is y or n, not \"" + vctFields[2] + "\", for " + vctFields[0]);
        }
        dataref.bWritable = vctFields[2] == "y";
        if (vctFields.size() > 3) {
            dataref.strUnits = vctFields[3];
        }
        vctList.push_back(std::move(dataref));
    }
    return vctList;
}

std::vector<ListedDataref> ReadDatarefList(const std::string& strPath) {
    const TextFile file = ReadTextFile(PathFromUtf8(strPath));
    if (!file.bOpened || file.bReadFailed) {
        throw DatarefListError(strPath + ": the dataref list cannot be read");
    }
    return ParseDatarefList(file.strText, strPath);
}
