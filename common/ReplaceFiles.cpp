#include "common/ReplaceFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

fs::path WithSuffix(const fs::path& pathFile, const std::string& strSuffix) {
    fs::path result = pathFile;
    result += strSuffix;
    return result;
}

bool Exists(const fs::path& pathFile) {
    std::error_code error;
    return fs::exists(fs::symlink_status(pathFile, error));
}

std::string BackupSuffix(int intNumber) {
    return intNumber == 1 ? ".bak" : ".bak" + std::to_string(intNumber);
}

// True when the file holds exactly strText: replacing it would change nothing, so it needs no backup.
bool HoldsText(const fs::path& pathFile, const std::string& strText) {
    std::ifstream in(pathFile, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && current == strText;
}

bool WriteWhole(const fs::path& pathFile, const std::string& strText) {
    std::ofstream out(pathFile, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << strText;
    out.close();
    return static_cast<bool>(out);
}

// One file's way into place, and how far it got.
struct Step {
    fs::path pathTarget;
    fs::path pathNew;
    std::string strBackupSuffix;  // empty: nothing to keep (no file there, or the same text)
    bool bChanged = true;         // false: the target holds the text already and stays as it is
    bool bBackedUp = false;
    bool bPlaced = false;
};

// Puts every moved file back where it was; the new files are removed.
void Undo(std::vector<Step>& vctSteps, const RenameFunction& fnRename) {
    for (auto step = vctSteps.rbegin(); step != vctSteps.rend(); ++step) {
        std::error_code error;
        if (step->bPlaced) {
            fs::remove(step->pathTarget, error);
        }
        if (step->bBackedUp) {
            fnRename(WithSuffix(step->pathTarget, step->strBackupSuffix), step->pathTarget);
        }
        fs::remove(step->pathNew, error);
    }
}

// The number of the newest backup of a target in its folder (NAME.bak is 1, NAME.bakN is N); 0 for none.
int NewestBackupNumber(const fs::path& pathTarget) {
    const std::string prefix = pathTarget.filename().string() + ".bak";
    int newest = 0;
    std::error_code error;
    for (fs::directory_iterator entry(pathTarget.parent_path().empty() ? "." : pathTarget.parent_path(),
                                      error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        if (digits.empty()) {
            newest = std::max(newest, 1);
        } else if (digits.size() < 9 && digits.find_first_not_of("0123456789") == std::string::npos) {
            newest = std::max(newest, std::stoi(digits));
        }
    }
    return newest;
}

// One number for every file of a run, above every backup either has: the higher the number, the newer.
int NextBackupNumber(const std::vector<Step>& vctSteps) {
    int newest = 0;
    for (const Step& step : vctSteps) {
        newest = std::max(newest, NewestBackupNumber(step.pathTarget));
    }
    return newest + 1;
}

fs::path FreeTemporary(const fs::path& pathTarget) {
    fs::path candidate = WithSuffix(pathTarget, ".new");
    for (int number = 2; Exists(candidate); ++number) {
        candidate = WithSuffix(pathTarget, ".new" + std::to_string(number));
    }
    return candidate;
}

}  // namespace

std::error_code RenameFile(const fs::path& pathFrom, const fs::path& pathTo) {
    std::error_code error;
    fs::rename(pathFrom, pathTo, error);
    return error;
}

ReplaceOutcome ReplaceFilesTogether(const std::vector<OutputFile>& vctFiles,
                                    const std::function<std::string(const fs::path&)>& fnDisplay,
                                    const RenameFunction& fnRename) {
    ReplaceOutcome outcome;
    std::vector<Step> steps;
    for (const OutputFile& file : vctFiles) {
        std::error_code error;
        const fs::file_status status = fs::status(file.pathTarget, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            outcome.strError = fnDisplay(file.pathTarget) + " is a folder or another non-file; move it away";
            Undo(steps, fnRename);
            return outcome;
        }
        Step step;
        step.pathTarget = file.pathTarget;
        step.bChanged = !HoldsText(file.pathTarget, file.strText);
        if (step.bChanged) {
            step.pathNew = FreeTemporary(file.pathTarget);
            if (!WriteWhole(step.pathNew, file.strText)) {
                fs::remove(step.pathNew, error);
                outcome.strError = "cannot write " + fnDisplay(step.pathNew) +
                                   " (is the disk full or the folder "
                                   "read-only?)";
                Undo(steps, fnRename);
                return outcome;
            }
        }
        steps.push_back(step);
    }
    const std::string suffix = BackupSuffix(NextBackupNumber(steps));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step& step = steps[i];
        if (!step.bChanged) {
            continue;
        }
        if (Exists(step.pathTarget)) {
            step.strBackupSuffix = suffix;
            const fs::path backup = WithSuffix(step.pathTarget, suffix);
            if (std::error_code error = fnRename(step.pathTarget, backup)) {
                outcome.strError = "cannot keep " + fnDisplay(step.pathTarget) + " as " + fnDisplay(backup) +
                                   ": " + error.message();
                Undo(steps, fnRename);
                return outcome;
            }
            step.bBackedUp = true;
        }
        if (std::error_code error = fnRename(step.pathNew, step.pathTarget)) {
            outcome.strError = "cannot move " + fnDisplay(step.pathNew) + " to " +
                               fnDisplay(step.pathTarget) + ": " + error.message();
            Undo(steps, fnRename);
            return outcome;
        }
        step.bPlaced = true;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].bBackedUp) {
            outcome.vctKept.push_back(KeptBackup{i, steps[i].strBackupSuffix});
        }
    }
    outcome.bReplaced = true;
    return outcome;
}
