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

void CopyToTemporary(const std::string& source, const std::string& temporary) {
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open() || fs::is_directory(source)) {
        throw std::runtime_error("cannot read " + source);
    }
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw std::runtime_error("cannot write " + temporary);
    }
    out << in.rdbuf();
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + temporary);
    }
}

void ApplyDueFileEdits() {
    State& s = St();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.vctFileEdits.size(); ++i) {
        FileEdit& edit = s.vctFileEdits[i];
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
            ++s.counts.fileEditFailures;
            AppendLog(std::string("simhost: edit of ") + edit.strTarget + " failed: " + error.what() + "\n");
        }
    }
    s.vctFileEdits.resize(kept);
}

}  // namespace detail

void ReplaceFile(const std::string& target, const std::string& source) {
    const std::string temporary = target + ".simhost-edit";
    detail::CopyToTemporary(source, temporary);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(target, error))) {
        fs::remove_all(target, error);
    }
    fs::rename(temporary, target, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        throw std::runtime_error("cannot replace " + target + ": " + reason);
    }
}

void ScheduleFileEdit(double seconds, const std::string& target, const std::string& source) {
    detail::St().vctFileEdits.push_back(detail::FileEdit{seconds, target, source});
}

int PendingFileEdits() {
    return static_cast<int>(detail::St().vctFileEdits.size());
}

}  // namespace simhost
