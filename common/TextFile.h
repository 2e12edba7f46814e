// Whole control files into memory, and their lines one by one: every reader parses from a buffer, so the
// same code runs on a file, on a test's text and on a fuzzer's input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The most a control file may hold. The largest generated Objects.tvo is a few megabytes; anything beyond
// this is not a control file, and must not take the simulator's memory.
constexpr std::uintmax_t kMaxTextFileBytes = 64u * 1024u * 1024u;

struct TextFile {
    bool bOpened = false;      // the file could be opened for reading
    bool bReadFailed = false;  // it is there but could not be read (a folder, a FIFO or device, too large)
    std::string strText;       // the bytes read, unchanged; empty when reading failed
    std::string strError;      // why the file that is there could not be read; empty when read or missing
};

// Only a regular file is opened, and only up to kMaxTextFileBytes: a named pipe or a device (/dev/zero)
// must never block or exhaust the simulator. A missing file is no error: bOpened false, strError empty.
TextFile ReadTextFile(const std::filesystem::path& pathFile);

// Lines as std::getline gives them: up to each line feed (the line feed itself dropped, a carriage return
// kept); a last line without a line feed counts, and a final line feed starts no further line.
class LineCursor {
  public:
    explicit LineCursor(std::string_view strText) : strText(strText) {}

    bool Next(std::string_view& strLine) {
        if (ulPos >= strText.size()) {
            return false;
        }
        const std::size_t ulEnd = strText.find('\n', ulPos);
        if (ulEnd == std::string_view::npos) {
            strLine = strText.substr(ulPos);
            ulPos = strText.size();
        } else {
            strLine = strText.substr(ulPos, ulEnd - ulPos);
            ulPos = ulEnd + 1;
        }
        ++intLineNumber;
        return true;
    }
    // 1-based number of the line last returned.
    int LineNumber() const { return intLineNumber; }

  private:
    std::string_view strText;
    std::size_t ulPos = 0;
    int intLineNumber = 0;
};
