// The object library: virtual paths exported by the library.txt of every scenery package, each within the
// region the file gives it.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "simhost/SimState.h"

#include "common/Utf8Path.h"

namespace simhost {
namespace detail {

namespace {

bool IsBlank(char chr) {
    return chr == ' ' || chr == '\t' || chr == '\r' || chr == '\n';
}

// The next whitespace-delimited word of line from pos on; pos moves past it.
std::string NextWord(const std::string& strLine, std::size_t& ulPos) {
    while (ulPos < strLine.size() && IsBlank(strLine[ulPos])) {
        ++ulPos;
    }
    const std::size_t start = ulPos;
    while (ulPos < strLine.size() && !IsBlank(strLine[ulPos])) {
        ++ulPos;
    }
    return strLine.substr(start, ulPos - start);
}

// The rest of the line from pos on, without the blanks around it.
std::string RestOfLine(const std::string& strLine, std::size_t ulPos) {
    while (ulPos < strLine.size() && IsBlank(strLine[ulPos])) {
        ++ulPos;
    }
    std::string rest = strLine.substr(ulPos);
    while (!rest.empty() && IsBlank(rest.back())) {
        rest.pop_back();
    }
    return rest;
}

bool ParseWholeInt(const std::string& strWord, int& intValue) {
    if (strWord.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(strWord.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    intValue = static_cast<int>(value);
    return true;
}

// One library file as it is read from the top down: regions are defined before they are used, and every
// export takes the region named by the last REGION line before it.
class LibraryReader {
  public:
    LibraryReader(const std::string& strPackageName, const std::filesystem::path& pathFile)
        : strPackage_(strPackageName), strFile_(Utf8FromPath(pathFile)) {}

    void ReadLine(const std::string& strLine, int intLine) {
        intLine_ = intLine;
        std::size_t pos = 0;
        const std::string keyword = NextWord(strLine, pos);
        if (keyword == "EXPORT" || keyword == "EXPORT_EXTEND") {
            Export(strLine, pos);
        } else if (keyword == "REGION_DEFINE") {
            DefineRegion(NextWord(strLine, pos));
        } else if (keyword == "REGION_RECT") {
            AddRect(strLine, pos);
        } else if (keyword == "REGION_ALL") {
            if (DefiningRegion("REGION_ALL")) {
                St().vctLibraryRegions[intDefining_].bAll = true;
            }
        } else if (keyword == "REGION") {
            UseRegion(NextWord(strLine, pos));
        } else if (keyword == "REGION_BITMAP" || keyword == "REGION_DREF") {
            // A bitmap of tiles or a condition on a dataref: neither is modelled, so the region keeps only
            // its rectangles, and the note says why an export is missing where the bitmap would allow it.
            Note(keyword + " is not modelled; the region is its rectangles alone");
        }
    }

  private:
    // "EXPORT virtual/path.obj real/path.obj": the real path is the rest of the line, so it may hold spaces,
    // and may be written with backslashes; it is relative to the package folder.
    void Export(const std::string& strLine, std::size_t ulPos) {
        const std::string virtualPath = NextWord(strLine, ulPos);
        std::string real = RestOfLine(strLine, ulPos);
        if (virtualPath.empty() || real.empty()) {
            return;
        }
        std::replace(real.begin(), real.end(), '\\', '/');
        LibraryVariant variant;
        variant.strPath = "Custom Scenery/" + strPackage_ + "/" + real;
        variant.intRegion = intUsing_;
        St().mapLibrary[virtualPath].push_back(std::move(variant));
    }

    void DefineRegion(const std::string& strName) {
        if (strName.empty()) {
            Note("REGION_DEFINE needs a name");
            return;
        }
        State& s = St();
        intDefining_ = static_cast<int>(s.vctLibraryRegions.size());
        s.vctLibraryRegions.emplace_back();
        mapRegions_[strName] = intDefining_;
    }

    // "REGION_RECT west south east north": whole degrees, the south-west corners of the first and the last
    // tile, both included.
    void AddRect(const std::string& strLine, std::size_t ulPos) {
        if (!DefiningRegion("REGION_RECT")) {
            return;
        }
        TileRect rect;
        int* const bounds[4] = {&rect.intWest, &rect.intSouth, &rect.intEast, &rect.intNorth};
        for (int* bound : bounds) {
            if (!ParseWholeInt(NextWord(strLine, ulPos), *bound)) {
                Note("REGION_RECT expects four whole degrees: west south east north");
                return;
            }
        }
        St().vctLibraryRegions[intDefining_].vctRects.push_back(rect);
    }

    void UseRegion(const std::string& strName) {
        auto it = mapRegions_.find(strName);
        if (it == mapRegions_.end()) {
            Note("REGION " + strName + " was not defined above; the exports under it are offered nowhere");
            intUsing_ = kRegionNowhere;
            return;
        }
        intUsing_ = it->second;
    }

    bool DefiningRegion(const std::string& strKeyword) {
        if (intDefining_ < 0) {
            Note(strKeyword + " outside a region: REGION_DEFINE comes first");
            return false;
        }
        return true;
    }

    void Note(const std::string& strText) const {
        AppendLog("simhost: " + strFile_ + ":" + std::to_string(intLine_) + ": " + strText + "\n");
    }

    std::string strPackage_;
    std::string strFile_;
    int intLine_ = 0;
    int intDefining_ = -1;                   // the region that REGION_RECT and REGION_ALL add to
    int intUsing_ = kRegionEverywhere;       // the region of the next export
    std::map<std::string, int> mapRegions_;  // names are the file's own
};

void ReadLibraryFile(const std::string& strPackageName, const std::filesystem::path& pathLibraryFile) {
    std::ifstream file(pathLibraryFile, std::ios::binary);
    LibraryReader reader(strPackageName, pathLibraryFile);
    std::string line;
    for (int intLine = 1; std::getline(file, line); ++intLine) {
        reader.ReadLine(line, intLine);
    }
}

void ScanLibrary() {
    State& s = St();
    s.mapLibrary.clear();
    s.vctLibraryRegions.clear();
    s.bLibraryScanned = true;
    const std::filesystem::path customScenery = PathFromUtf8(RootPath() + "Custom Scenery");
    std::error_code error;
    std::vector<std::filesystem::path> packages;
    for (std::filesystem::directory_iterator it(customScenery, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error)) {
            packages.push_back(it->path());
        }
    }
    // Packages in name order, so that variants come out the same on every machine.
    std::sort(packages.begin(), packages.end());
    for (const auto& package : packages) {
        const std::filesystem::path libraryFile = package / "library.txt";
        if (std::filesystem::is_regular_file(libraryFile, error)) {
            ReadLibraryFile(Utf8FromPath(package.filename()), libraryFile);
        }
    }
}

// "Only objects that are allowed at the latitude/longitude you provide will be returned."
bool Allowed(int intRegion, float fltLat, float fltLon) {
    if (intRegion == kRegionEverywhere) {
        return true;
    }
    if (intRegion == kRegionNowhere) {
        return false;
    }
    const LibraryRegion& region = St().vctLibraryRegions[static_cast<std::size_t>(intRegion)];
    if (region.bAll) {
        return true;
    }
    if (!std::isfinite(fltLat) || !std::isfinite(fltLon)) {
        return false;  // on no tile
    }
    const double tileLat = std::floor(static_cast<double>(fltLat));
    const double tileLon = std::floor(static_cast<double>(fltLon));
    return std::any_of(region.vctRects.begin(), region.vctRects.end(), [&](const TileRect& rect) {
        return tileLon >= rect.intWest && tileLon <= rect.intEast && tileLat >= rect.intSouth &&
               tileLat <= rect.intNorth;
    });
}

}  // namespace

}  // namespace detail

void RescanLibrary() {
    detail::ScanLibrary();
}

std::vector<std::string> LibraryFiles(const std::string& strVirtualPath, double dblLat, double dblLon) {
    using namespace detail;
    State& s = St();
    if (!s.bLibraryScanned) {
        ScanLibrary();
    }
    std::vector<std::string> files;
    auto it = s.mapLibrary.find(strVirtualPath);
    if (it != s.mapLibrary.end()) {
        for (const LibraryVariant& variant : it->second) {
            if (Allowed(variant.intRegion, static_cast<float>(dblLat), static_cast<float>(dblLon))) {
                files.push_back(RootPath() + variant.strPath);
            }
        }
    }
    return files;
}

}  // namespace simhost

XPLM_API int XPLMLookupObjects(const char* inPath, float inLatitude, float inLongitude,
                               XPLMLibraryEnumerator_f fnEnumerator, void* ref) {
    using namespace simhost::detail;
    State& s = St();
    if (inPath == nullptr) {
        ++s.counts.apiMisuses;
        return 0;
    }
    // A copy, in the path mode in force: the enumerator may cause a rescan while we walk the list.
    std::vector<std::string> files;
    try {
        if (!s.bLibraryScanned) {
            ScanLibrary();
        }
        auto it = s.mapLibrary.find(TextFromPlugin(inPath));
        if (it == s.mapLibrary.end()) {
            return 0;
        }
        for (const LibraryVariant& variant : it->second) {
            if (Allowed(variant.intRegion, inLatitude, inLongitude)) {
                files.push_back(PathForPlugin(variant.strPath));
            }
        }
    } catch (...) {
        return 0;
    }
    if (fnEnumerator == nullptr) {
        ++s.counts.apiMisuses;
        return static_cast<int>(files.size());
    }
    for (const std::string& path : files) {
        try {
            fnEnumerator(path.c_str(), ref);
        } catch (...) {
            ReportCallbackException("library enumerator");
        }
    }
    return static_cast<int>(files.size());
}
