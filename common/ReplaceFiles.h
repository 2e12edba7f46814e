// How the tools put their output in place: the files of one run are replaced together or not at all, and a
// file they replace is never lost. Each output is written in full under a free name beside its target;
// then every target whose text changes is moved to a numbered backup (NAME.bak, then NAME.bak2, ...: one
// number for all files of the run, above every backup either file has, so that an author can tell which
// belong together and which is newest) and the new file moved into its place. A step that fails undoes the steps before it, and no temporary file is left.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

struct OutputFile {
    std::filesystem::path pathTarget;
    std::string strText;
};

struct KeptBackup {
    std::size_t ulFile = 0;  // index into the files given
    std::string strSuffix;   // appended to the target's name: ".bak", ".bak2", ...
};

struct ReplaceOutcome {
    bool bReplaced = false;
    std::string strError;             // why nothing was replaced, naming the file; empty on success
    std::vector<KeptBackup> vctKept;  // the backups made, in the order of the files
};

// Renames from to to, which must not exist; the error when it cannot (a seam for tests).
using RenameFunction =
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;

std::error_code RenameFile(const std::filesystem::path& pathFrom, const std::filesystem::path& pathTo);

// pathDisplay turns a path into the text that messages show.
ReplaceOutcome ReplaceFilesTogether(const std::vector<OutputFile>& vctFiles,
                                    const std::function<std::string(const std::filesystem::path&)>& fnDisplay,
                                    const RenameFunction& fnRename = RenameFile);
