/*
 * Fills one set of virtual paths by going through library.txt files line by line. A folder is
 * taken as a package if it holds a library.txt itself, otherwise each of its direct entries is
 * tried as one. The set only grows, so the folders added so far count together and a lookup
 * answers for those alone.
 */
#include "tools/lint/LibraryIndex.h"

#include <sstream>
#include <system_error>

#include "common/TextFile.h"

namespace fs = std::filesystem;

bool LibraryIndex::AddPackage(const fs::path& pathFolder) {
    std::error_code error;
    const fs::path file = pathFolder / "library.txt";
    if (!fs::is_regular_file(file, error)) {
        return false;
    }
    ReadLibraryFile(file);
    return true;
}

void LibraryIndex::AddLibraryFolder(const fs::path& pathFolder) {
    if (AddPackage(pathFolder)) {
        return;
    }
    std::error_code error;
    // The error_code forms end the scan of an unreadable folder instead of throwing; what was read
    // before stays in the set.
    for (fs::directory_iterator it(pathFolder, error), end; !error && it != end; it.increment(error)) {
        AddPackage(it->path());
    }
}

// "EXPORT virtual real", "EXPORT_EXTEND ...", "EXPORT_BACKUP ...", and the ratio forms that carry a number
// before the virtual path ("EXPORT_RATIO 0.5 virtual real"). Only the virtual path matters here.
void LibraryIndex::ReadLibraryFile(const fs::path& pathFile) {
    const TextFile text = ReadTextFile(pathFile);
    std::istringstream lines(text.strText);
    std::string strLine;
    while (std::getline(lines, strLine)) {
        std::istringstream words(strLine);
        std::string strKeyword;
        std::string strVirtual;
        words >> strKeyword;
        // rfind with position 0 matches only at the start of the word. A blank line leaves the
        // keyword empty and is skipped here too.
        if (strKeyword.rfind("EXPORT", 0) != 0 || strKeyword == "EXPORT_EXCLUDE") {
            continue;
        }
        if (strKeyword.find("RATIO") != std::string::npos) {
            std::string strRatio;
            words >> strRatio;
        }
        // A line that ends before its virtual path adds nothing.
        if (words >> strVirtual) {
            setPaths.insert(strVirtual);
        }
    }
}
