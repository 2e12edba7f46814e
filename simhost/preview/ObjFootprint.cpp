#include "simhost/preview/ObjFootprint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/NumParse.h"
#include "common/RegularFile.h"
#include "common/Utf8Path.h"

namespace {

// The detailed objects of a large airport run to some ten megabytes.
constexpr std::size_t kMaxObjBytes = 256 * kMebibyte;

// An object larger than this is not a vehicle or a building on an airport; its numbers are broken.
constexpr double kLargestExtent = 10000.0;  // metres

std::vector<std::string> Words(const std::string& strLine) {
    std::istringstream stream(strLine);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

bool WholeNumber(const std::string& strWord, double& dblValue) {
    std::size_t consumed = 0;
    try {
        dblValue = StrToDouble(strWord, &consumed);
    } catch (const std::exception&) {
        return false;
    }
    return consumed == strWord.size() && std::isfinite(dblValue) && std::fabs(dblValue) <= kLargestExtent;
}

ObjFootprint Rejected(const std::string& strReason) {
    ObjFootprint footprint;
    footprint.strReason = strReason;
    return footprint;
}

// The first word of each of the three header lines; returns the reason they are not OBJ8's, or "".
std::string HeaderProblem(std::istream& in, int& intLine) {
    std::string line;
    const char* const expected[] = {"I or A", "800", "OBJ"};
    for (int i = 0; i < 3; ++i) {
        ++intLine;
        if (!std::getline(in, line)) {
            return intLine == 1 ? "empty file"
                                : "line " + std::to_string(intLine) + ": the file ends in its header";
        }
        const std::vector<std::string> words = Words(line);
        const std::string first = words.empty() ? "" : words[0];
        const bool bOk = i == 0 ? first == "I" || first == "A" : first == expected[i];
        if (!bOk) {
            const std::string got = first.empty() ? "nothing" : "'" + first.substr(0, 20) + "'";
            const bool bDigits = std::all_of(first.begin(), first.end(), [](char chr) {
                return std::isdigit(static_cast<unsigned char>(chr)) != 0;
            });
            if (i == 1 && !first.empty() && bDigits) {
                return "line 2: version " + first + ", not 800 (OBJ8)";
            }
            return "line " + std::to_string(intLine) + ": " + got + " where OBJ8 has " + expected[i];
        }
    }
    return "";
}

}  // namespace

ObjFootprint ObjFootprintReader::ReadFile(const std::string& strPath) {
    const RegularFile file = ReadRegularFile(PathFromUtf8(strPath), kMaxObjBytes);
    if (!file.bOk) {
        // The page says only that: the reason a file is missing is plain to the author.
        return Rejected(file.strError.rfind("cannot be opened", 0) == 0 ? "cannot be opened" : file.strError);
    }
    return ReadText(file.strText);
}

ObjFootprint ObjFootprintReader::ReadText(const std::string& strText) {
    std::istringstream in(strText);
    int intLine = 0;
    const std::string problem = HeaderProblem(in, intLine);
    if (!problem.empty()) {
        return Rejected(problem);
    }
    ObjFootprint footprint;
    footprint.dblMinX = footprint.dblMinZ = INFINITY;
    footprint.dblMaxX = footprint.dblMaxZ = -INFINITY;
    std::string line;
    while (std::getline(in, line)) {
        ++intLine;
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0] != "VT") {
            continue;
        }
        double x = 0.0, y = 0.0, z = 0.0;
        if (words.size() < 4 || !WholeNumber(words[1], x) || !WholeNumber(words[2], y) ||
            !WholeNumber(words[3], z)) {
            return Rejected("line " + std::to_string(intLine) + ": a VT row without three coordinates");
        }
        footprint.dblMinX = std::min(footprint.dblMinX, x);
        footprint.dblMaxX = std::max(footprint.dblMaxX, x);
        footprint.dblMinZ = std::min(footprint.dblMinZ, z);
        footprint.dblMaxZ = std::max(footprint.dblMaxZ, z);
    }
    if (!(footprint.dblMinX <= footprint.dblMaxX)) {
        return Rejected("no VT row: the object has no vertices");
    }
    if (!(footprint.Across() > 0.0) || !(footprint.Along() > 0.0)) {
        return Rejected("its vertices span no area across and along");
    }
    footprint.bOk = true;
    return footprint;
}

const ObjFootprint& ObjFootprintCache::Of(const std::string& strFile) {
    auto it = mapFootprints.find(strFile);
    if (it == mapFootprints.end()) {
        it = mapFootprints.emplace(strFile, ObjFootprintReader::ReadFile(strFile)).first;
    }
    return it->second;
}
