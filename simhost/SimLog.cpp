// The simulator log: XPLMDebugString appends to memory and, when asked, to a file.
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "simhost/SimState.h"

#include "common/Utf8Path.h"

namespace simhost {
namespace detail {

namespace {
// The first failure's reason is the one to report: later writes fail because the stream already has.
void NoteLogFileFailure(State& s) {
    if (!s.ofsLog && s.strLogFileError.empty()) {
        s.strLogFileError = errno != 0 ? std::strerror(errno) : "writing failed";
    }
}
}  // namespace

void AppendLog(const std::string& strText) {
    State& s = St();
    s.strLog += strText;
    if (s.ofsLog.is_open()) {
        s.ofsLog << strText;
        // Flushed at once so that a crash of the code under test still leaves the lines before it.
        s.ofsLog.flush();
        NoteLogFileFailure(s);
    }
}

}  // namespace detail

const std::string& LogText() {
    return detail::St().strLog;
}

void ClearLog() {
    detail::St().strLog.clear();
}

bool LogFileOpen() {
    return detail::St().ofsLog.is_open();
}

const std::string& LogFileError() {
    return detail::St().strLogFileError;
}

void SetLogFile(const std::string& strPath) {
    detail::State& s = detail::St();
    if (s.ofsLog.is_open()) {
        errno = 0;
        s.ofsLog.close();
        detail::NoteLogFileFailure(s);
    }
    s.ofsLog.clear();
    s.strLogFile = strPath;
    if (!strPath.empty()) {
        s.strLogFileError.clear();
        s.ofsLog.open(PathFromUtf8(strPath), std::ios::out | std::ios::app | std::ios::binary);
        if (!s.ofsLog.is_open()) {
            s.strLogFile.clear();
            detail::AppendLog("simhost: cannot open log file " + strPath + "\n");
        }
    }
}

}  // namespace simhost

XPLM_API void XPLMDebugString(const char* inString) {
    if (inString == nullptr) {
        ++simhost::detail::St().counts.apiMisuses;
        return;
    }
    try {
        simhost::detail::AppendLog(inString);
        // A copy, so that a hook that replaces itself does not destroy the function it runs in.
        const std::function<void(const std::string&)> hook = simhost::detail::St().faults.onLog;
        if (hook) {
            hook(inString);
        }
    } catch (...) {
        // Out of memory while logging: the simulator drops the line rather than failing the caller.
    }
}
