#include "simhost/preview/PreviewFindings.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Utf8Path.h"
#include "tools/lint/PackageLinter.h"

namespace fs = std::filesystem;

namespace {

fs::path Canonical(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// A package of the scene with its folders as they compare with the paths in findings.
struct Owner {
    PreviewPackage* ptrPackage;
    fs::path pathFolder;
    fs::path pathTop;
};

std::vector<Owner> Owners(PreviewScene& scene) {
    std::vector<Owner> owners;
    for (PreviewPackage& package : scene.vctPackages) {
        owners.push_back({&package, Canonical(PathFromUtf8(package.strFolder)),
                          Canonical(PathFromUtf8(package.strTopFolder))});
    }
    return owners;
}

// The package a file belongs to: the one whose control files lie beside it, or which is the folder itself;
// a multi-package's own files (Packages.tvo, library.txt) go to its first sub-package shown.
const Owner* OwnerOf(const fs::path& pathFile, const std::vector<Owner>& owners) {
    const fs::path folder = pathFile.parent_path();
    for (const Owner& owner : owners) {
        if (owner.pathFolder == folder || owner.pathFolder == pathFile) {
            return &owner;
        }
    }
    for (const Owner& owner : owners) {
        if (owner.pathTop == folder || owner.pathTop == pathFile) {
            return &owner;
        }
    }
    return nullptr;
}

// Where a line of Objects.tvo is shown: at what the line itself places, else at the waypoint whose
// commands it continues, or the route it belongs to.
PreviewLinePlace PlaceOfObjectsLine(const PreviewPackage& package, int intLine) {
    auto it = package.mapObjectLines.upper_bound(intLine);
    if (it == package.mapObjectLines.begin()) {
        return {};
    }
    --it;
    if (it->first == intLine || it->second.place != PreviewPlace::Object) {
        return it->second;
    }
    return {};
}

void Place(const Owner& owner, const fs::path& pathFile, int intLine, PreviewFinding& finding) {
    const PreviewPackage& package = *owner.ptrPackage;
    const std::string name = Utf8FromPath(pathFile.filename());
    PreviewLinePlace at;
    if (name == "Objects.tvo" && intLine > 0 && pathFile.parent_path() == owner.pathFolder) {
        at = PlaceOfObjectsLine(package, intLine);
    } else if (name == "Init.tvo" && package.bHaveBounds) {
        at = {PreviewPlace::Bounds, std::max(package.dblNorth, package.dblSouth),
              std::min(package.dblEast, package.dblWest)};
    }
    finding.place = at.place;
    finding.dblLat = at.dblLat;
    finding.dblLon = at.dblLon;
}

std::string PlaceText(const fs::path& pathShown, int intLine) {
    std::string text = Utf8FromPath(pathShown);
    for (char& chr : text) {
        chr = chr == '\\' ? '/' : chr;
    }
    return intLine > 0 ? text + ":" + std::to_string(intLine) + ": " : text + ": ";
}

// The file as the author finds it: inside the package's top folder, or else inside the root.
fs::path Shown(const fs::path& pathFile, const Owner* ptrOwner, const fs::path& pathRoot) {
    const fs::path base = ptrOwner != nullptr ? ptrOwner->pathTop : pathRoot;
    const fs::path relative = pathFile.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") {
        return pathFile;
    }
    return relative == "." ? pathFile.filename() : relative;
}

void Give(PreviewFinding finding, const Owner* ptrOwner, PreviewScene& scene) {
    std::vector<PreviewFinding>& list =
        ptrOwner != nullptr ? ptrOwner->ptrPackage->vctFindings : scene.vctOther;
    list.push_back(std::move(finding));
}

void AddLintFindings(const std::string& strRoot, const std::vector<Owner>& owners, PreviewScene& scene) {
    PackageLinter linter({});
    try {
        linter.LintPath(PathFromUtf8(strRoot));
    } catch (const std::exception& error) {
        scene.vctOther.push_back({std::string("lint could not check the packages: ") + error.what(), false,
                                  false, PreviewPlace::None, 0.0, 0.0});
        return;
    }
    const fs::path root = Canonical(PathFromUtf8(strRoot));
    for (const Diagnostic& diagnostic : linter.Result().vctDiagnostics) {
        const fs::path file = Canonical(PathFromUtf8(diagnostic.strFile));
        const Owner* owner = OwnerOf(file, owners);
        PreviewFinding finding;
        finding.bWarning = diagnostic.severity == Severity::Warning;
        finding.strText = PlaceText(Shown(file, owner, root), diagnostic.intLine) +
                          (finding.bWarning ? "warning: " : "") + diagnostic.strMessage;
        if (owner != nullptr) {
            Place(*owner, file, diagnostic.intLine, finding);
        }
        Give(std::move(finding), owner, scene);
    }
}

// "…/Objects.tvo:12: message" at the start of a logged message: the file and line it names.
bool SplitPlace(const std::string& strMessage, std::string& strFile, int& intLine, std::string& strRest) {
    const std::size_t at = strMessage.find(".tvo:");
    if (at == std::string::npos) {
        return false;
    }
    std::size_t end = at + 5;
    while (end < strMessage.size() && std::isdigit(static_cast<unsigned char>(strMessage[end])) != 0) {
        ++end;
    }
    if (end == at + 5 || end >= strMessage.size() || strMessage[end] != ':' || end - at > 14) {
        return false;
    }
    strFile = strMessage.substr(0, at + 4);
    intLine = std::stoi(strMessage.substr(at + 5, end - at - 5));
    strRest = strMessage.substr(std::min(end + 2, strMessage.size()));
    return true;
}

// The package whose top folder a message names somewhere in it (an object path), if any; the path is then
// cut to the part inside that folder, as the author knows it, whatever the platform's way of writing it.
const Owner* OwnerNamedIn(std::string& strMessage, const std::vector<Owner>& owners) {
    std::string message = strMessage;
    std::replace(message.begin(), message.end(), '\\', '/');
    for (const Owner& owner : owners) {
        std::string top = owner.ptrPackage->strTopFolder;
        std::replace(top.begin(), top.end(), '\\', '/');
        std::size_t at = message.find(top + "/");
        if (top.empty() || at == std::string::npos) {
            continue;
        }
        const std::size_t end = at + top.size() + 1;
        while (at > 0 && message[at - 1] != ' ') {
            --at;  // a drive letter before the path
        }
        strMessage.erase(at, end - at);
        std::replace(strMessage.begin() + static_cast<std::ptrdiff_t>(at), strMessage.end(), '\\', '/');
        return &owner;
    }
    return nullptr;
}

void NoteActivation(const std::string& strLine, const std::vector<Owner>& owners) {
    const std::string marker = "In range of package ";
    const std::size_t at = strLine.find(marker);
    if (at == std::string::npos) {
        return;
    }
    std::string name = strLine.substr(at + marker.size());
    std::replace(name.begin(), name.end(), '\\', '/');
    for (const Owner& owner : owners) {
        const std::string top =
            "Custom Scenery/" + owner.ptrPackage->strName.substr(0, owner.ptrPackage->strName.find('/'));
        if (name.compare(0, top.size(), top) == 0 &&
            (name.size() == top.size() || name[top.size()] == '/' || name[top.size()] == ' ')) {
            owner.ptrPackage->bActivated = true;
        }
    }
}

void AddLogLine(const std::string& strLine, const std::vector<Owner>& owners, PreviewScene& scene) {
    const std::pair<const char*, bool> kinds[] = {
        {" [ERROR] ", false}, {" [FATAL] ", false}, {" [WARNING] ", true}};
    for (const auto& [marker, bWarning] : kinds) {
        const std::size_t at = strLine.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        std::string message = strLine.substr(at + std::char_traits<char>::length(marker));
        PreviewFinding finding;
        finding.bWarning = bWarning;
        finding.bFromLog = true;
        std::string file, rest;
        int line = 0;
        const Owner* owner = nullptr;
        if (SplitPlace(message, file, line, rest)) {
            const fs::path path = Canonical(PathFromUtf8(file));
            owner = OwnerOf(path, owners);
            finding.strText = (owner != nullptr ? PlaceText(Shown(path, owner, fs::path()), line)
                                                : file + ":" + std::to_string(line) + ": ") +
                              (bWarning ? "warning: " : "") + rest;
            if (owner != nullptr) {
                OwnerNamedIn(finding.strText, owners);  // an object's path in the message, cut as below
                Place(*owner, path, line, finding);
            }
        } else {
            owner = OwnerNamedIn(message, owners);
            finding.strText = (bWarning ? "warning: " : "") + message;
        }
        Give(std::move(finding), owner, scene);
        return;
    }
}

// The same line logged again and again is shown once, with how often.
void FoldRepeats(std::vector<PreviewFinding>& vctFindings) {
    std::vector<PreviewFinding> folded;
    std::vector<int> counts;
    std::unordered_map<std::string, std::size_t> mapLogged;  // a logged line's text -> its entry in folded
    for (PreviewFinding& finding : vctFindings) {
        if (finding.bFromLog) {
            auto [it, bNew] = mapLogged.emplace(finding.strText, folded.size());
            if (!bNew) {
                ++counts[it->second];
                continue;
            }
        }
        folded.push_back(std::move(finding));
        counts.push_back(1);
    }
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (counts[i] > 1) {
            folded[i].strText += " (logged " + std::to_string(counts[i]) + " times)";
        }
    }
    vctFindings = std::move(folded);
}

}  // namespace

void AddFindings(const std::string& strRoot, const std::string* ptrLog, PreviewScene& scene) {
    const std::vector<Owner> owners = Owners(scene);
    AddLintFindings(strRoot, owners, scene);
    if (ptrLog == nullptr) {
        return;
    }
    scene.bHaveLog = true;
    std::istringstream log(*ptrLog);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        NoteActivation(line, owners);
        AddLogLine(line, owners, scene);
    }
    for (PreviewPackage& package : scene.vctPackages) {
        FoldRepeats(package.vctFindings);
    }
    FoldRepeats(scene.vctOther);
}
