#include "tools/lint/InvisibleCharacters.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/NumParse.h"
#include "common/TextFile.h"
#include "core/ReadDiagnostics.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNbsp = "\xC2\xA0";

// Fields as the readers split them: at commas, empty ones left out.
std::vector<std::string_view> SplitAtCommas(std::string_view strLine) {
    std::vector<std::string_view> vctFields;
    std::size_t ulStart = 0;
    while (ulStart <= strLine.size()) {
        std::size_t ulEnd = strLine.find(',', ulStart);
        if (ulEnd == std::string_view::npos) {
            ulEnd = strLine.size();
        }
        if (ulEnd > ulStart) {
            vctFields.push_back(strLine.substr(ulStart, ulEnd - ulStart));
        }
        ulStart = ulEnd + 1;
    }
    return vctFields;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A number reads the same with blanks around it (they are skipped, or end it).
bool IsNumber(std::string_view strField) {
    const std::size_t ulFirst = strField.find_first_not_of(" \t");
    const std::size_t ulLast = strField.find_last_not_of(" \t");
    if (ulFirst == std::string_view::npos) {
        return false;
    }
    const std::string_view strCore = strField.substr(ulFirst, ulLast - ulFirst + 1);
    try {
        std::size_t ulConsumed = 0;
        StrToDouble(strCore, &ulConsumed);
        return ulConsumed == strCore.size();
    } catch (const std::exception&) {
        return false;
    }
}

// The Objects fields that the plugin trims: the object path of the route and object lines, and the two
// operands of BRANCHIF.
bool IsTrimmedField(std::string_view strKeyword, std::size_t ulIndex) {
    if (ulIndex == 1) {
        return strKeyword == "OBJECT" || strKeyword == "HIGHWAY" || strKeyword == "LOOP" ||
               strKeyword == "TRAIN" || strKeyword == "TRAINCAR";
    }
    return strKeyword == "BRANCHIF" && (ulIndex == 2 || ulIndex == 4);
}

void CheckField(std::string_view strKeyword, std::string_view strField, std::size_t ulIndex,
                bool bObjectsFile, const std::string& strFile, int intLine, DiagnosticSink& sink) {
    const std::string strWhich = "field " + std::to_string(ulIndex + 1) + " " + QuoteField(strField);
    if (strField.find('\t') != std::string_view::npos) {
        sink.Warning(
            strFile, intLine,
            strWhich + " holds a tab: only commas separate fields, and the tab stays part of the field");
        return;
    }
    if (strField.find(kNbsp) != std::string_view::npos) {
        sink.Warning(strFile, intLine,
                     strWhich + " holds a non-breaking space, which the plugin keeps as part of the field");
        return;
    }
    if (IsNumber(strField) || (bObjectsFile && IsTrimmedField(strKeyword, ulIndex))) {
        return;
    }
    if (IsBlank(strField.front())) {
        sink.Warning(strFile, intLine,
                     strWhich + " starts with a space, which the plugin keeps as part of it");
    } else if (IsBlank(strField.back())) {
        sink.Warning(strFile, intLine, strWhich + " ends with a space, which the plugin keeps as part of it");
    }
}

}  // namespace

void CheckInvisibleCharacters(const std::string& strText, const std::string& strFile, bool bObjectsFile,
                              DiagnosticSink& sink) {
    std::string_view strAll = strText;
    if (strAll.substr(0, kBom.size()) == kBom) {
        sink.Error(
            strFile, 1,
            "the file starts with a byte-order mark (<BOM>, invisible in most editors), which the plugin "
            "reads as part of the first line; save the file as UTF-8 without BOM");
    }
    LineCursor lines(strAll);
    std::string_view strLine;
    while (lines.Next(strLine)) {
        if (lines.LineNumber() == 1 && strLine.substr(0, kBom.size()) == kBom) {
            strLine.remove_prefix(kBom.size());
        }
        if (!strLine.empty() && strLine.back() == '\r') {
            strLine.remove_suffix(1);
        }
        const std::vector<std::string_view> vctFields = SplitAtCommas(strLine);
        if (vctFields.empty() || vctFields[0][0] == '#') {
            continue;
        }
        for (std::size_t i = 0; i < vctFields.size(); ++i) {
            CheckField(vctFields[0], vctFields[i], i, bObjectsFile, strFile, lines.LineNumber(), sink);
        }
    }
}
