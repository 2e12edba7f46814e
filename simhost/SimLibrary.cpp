// The object library: virtual paths exported by the library.txt of every scenery package.
#include <algorithm>
#include <filesystem>
#include <fstream>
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

// "EXPORT virtual/path.obj real/path.obj": the real path is the rest of the line, so it may hold spaces,
// and may be written with backslashes; it is relative to the package folder.
void ReadLibraryFile(const std::filesystem::path& pathPackageDir,
                     const std::filesystem::path& pathLibraryFile) {
    std::ifstream file(pathLibraryFile, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        std::size_t pos = 0;
        const std::string keyword = NextWord(line, pos);
        if (keyword != "EXPORT" && keyword != "EXPORT_EXTEND") {
            continue;
        }
        const std::string virtualPath = NextWord(line, pos);
        while (pos < line.size() && IsBlank(line[pos])) {
            ++pos;
        }
        std::string real = line.substr(pos);
        while (!real.empty() && IsBlank(real.back())) {
            real.pop_back();
        }
        if (virtualPath.empty() || real.empty()) {
            continue;
        }
        std::replace(real.begin(), real.end(), '\\', '/');
        St().mapLibrary[virtualPath].push_back(Utf8FromPath(pathPackageDir / PathFromUtf8(real)));
    }
}

void ScanLibrary() {
    State& s = St();
    s.mapLibrary.clear();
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
            ReadLibraryFile(package, libraryFile);
        }
    }
}

}  // namespace

}  // namespace detail

void RescanLibrary() {
    detail::ScanLibrary();
}

}  // namespace simhost

XPLM_API int XPLMLookupObjects(const char* inPath, float, float, XPLMLibraryEnumerator_f fnEnumerator,
                               void* ref) {
    using namespace simhost::detail;
    State& s = St();
    if (inPath == nullptr) {
        ++s.counts.apiMisuses;
        return 0;
    }
    std::vector<std::string> variants;
    try {
        if (!s.bLibraryScanned) {
            ScanLibrary();
        }
        auto it = s.mapLibrary.find(inPath);
        if (it == s.mapLibrary.end()) {
            return 0;
        }
        // A copy: the enumerator may cause a rescan while we walk the list.
        variants = it->second;
    } catch (...) {
        return 0;
    }
    if (fnEnumerator == nullptr) {
        ++s.counts.apiMisuses;
        return static_cast<int>(variants.size());
    }
    for (const std::string& path : variants) {
        try {
            fnEnumerator(path.c_str(), ref);
        } catch (...) {
            ReportCallbackException("library enumerator");
        }
    }
    return static_cast<int>(variants.size());
}
