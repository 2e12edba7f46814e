// Where the control-file readers are: the file and the 1-based line being read. A reader that stops with
// an error leaves it at the culprit, so that a caller can name the place whatever the error's own text
// says. Only the main thread reads control files.
#pragma once

#include <string>

struct ReadPosition {
    std::string strFile;
    int intLine = 0;  // 0 until the first line is read
};

inline ReadPosition& CurrentReadPosition() {
    static ReadPosition position;
    return position;
}

// Called by a reader as it opens a file.
inline void StartReading(const std::string& strFile) {
    ReadPosition& position = CurrentReadPosition();
    position.strFile = strFile;
    position.intLine = 0;
}
