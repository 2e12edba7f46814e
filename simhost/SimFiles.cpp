// File edits between frames: a test or a tarvelo-sim run changes a package's files while the plugin runs.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "simhost/SimState.h"

namespace fs = std::filesystem;

namespace simhost {
namespace detail {

namespace {
constexpr double kEditTolerance = 1e-6;  // seconds: summed float frame times fall just short of T
}  // namespace

// The source is opened before the temporary is created, so an unreadable source leaves nothing
// behind.
void CopyToTemporary(const std::string& strSource, const std::string& strTemporary) {
    std::ifstream in(strSource, std::ios::binary);
    // Opening a folder as a stream can succeed on Linux, hence the separate folder test.
    if (!in.is_open() || fs::is_directory(strSource)) {
        throw std::runtime_error("cannot read " + strSource);
    }
    std::ofstream out(strTemporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw std::runtime_error("cannot write " + strTemporary);
    }
    out << in.rdbuf();
    // Closing flushes the last buffered bytes, so the check below also catches a write that fails
    // only here.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + strTemporary);
    }
}

// Edits run in the order they were scheduled, not by time. Those not yet due are packed to the
// front: with times 1, 5, 2 at 2 seconds, the first and third run and 5 moves to slot 0.
void ApplyDueFileEdits() {
    State& s = St();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.vctFileEdits.size(); ++i) {
        FileEdit& edit = s.vctFileEdits[i];
        // One frame of 0.7f gives 0.69999999, which still makes an edit at 0.7 due.
        if (edit.dblSeconds > s.dblElapsed + kEditTolerance) {
            if (kept != i) {
                s.vctFileEdits[kept] = std::move(edit);
            }
            ++kept;
            continue;
        }
        try {
            ReplaceFile(edit.strTarget, edit.strSource);
            ++s.counts.fileEdits;
        } catch (const std::exception& error) {
            // A failed edit is dropped like an applied one, not retried.
            ++s.counts.fileEditFailures;
            AppendLog(std::string("simhost: edit of ") + edit.strTarget + " failed: " + error.what() + "\n");
        }
    }
    s.vctFileEdits.resize(kept);
}

}  // namespace detail

void ReplaceFile(const std::string& strTarget, const std::string& strSource) {
    const std::string temporary = strTarget + ".simhost-edit";
    detail::CopyToTemporary(strSource, temporary);
    std::error_code error;
    // A folder where the file was is the author's, with all it holds: never removed to make room.
    const fs::file_status status = fs::symlink_status(strTarget, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot replace " + strTarget + ": it is a folder or another non-file");
    }
    fs::rename(temporary, strTarget, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        throw std::runtime_error("cannot replace " + strTarget + ": " + reason);
    }
}

void ScheduleFileEdit(double dblSeconds, const std::string& strTarget, const std::string& strSource) {
    detail::St().vctFileEdits.push_back(detail::FileEdit{dblSeconds, strTarget, strSource});
}

int PendingFileEdits() {
    return static_cast<int>(detail::St().vctFileEdits.size());
}

}  // namespace simhost
