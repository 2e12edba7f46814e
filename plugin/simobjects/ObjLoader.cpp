#include "simobjects/ObjLoader.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "common/Logging.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/CallbackGuard.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "core/XPLMInterface.h"

namespace {

bool IsBlankPlaceholder(const std::string& strPath) {
    return strPath.find("blank") != std::string::npos || strPath.find("Blank") != std::string::npos ||
           strPath.find("BLANK") != std::string::npos;
}

std::string LoadFailurePrefix(const std::string& strCandidate, const std::string& strVirtual) {
    return "Failed to load object at real path: " + ShownPath(strCandidate) + " for library object " +
           strVirtual;
}

// A message about an object, placed at the Objects.tvo line that asked for it when there is one.
std::string Placed(const std::string& strObjectsFile, int intObjectsLine, const std::string& strMessage) {
    return intObjectsLine > 0 ? PlaceText(strObjectsFile, intObjectsLine, strMessage) : strMessage;
}

}  // namespace

void ObjLoader::load_cb(const char* filePath, void* ref) {
    // A file that could not be noted is simply not offered.
    GuardedCall(
        [filePath, ref] {
            if (filePath != nullptr && ref != nullptr) {
                static_cast<std::vector<std::string>*>(ref)->emplace_back(filePath);
            }
        },
        [](const char* chrWhat) { LogCaughtError("the object library lookup", chrWhat); });
}

ObjResource* ObjLoader::PickVariant(const CacheEntry& entry) const {
    return entry.value[static_cast<std::size_t>(std::rand()) % entry.value.size()].get();
}

ObjResource* ObjLoader::GetObj(std::filesystem::path pathVirtualPath, std::filesystem::path pathSceneryPath,
                               double dblLat, double dblLon, bool bAsync, const std::string& strObjectsFile,
                               int intObjectsLine) {
    const std::string strVirtual = Utf8FromPath(pathVirtualPath);
    if (Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose("Searching cache for object " + strVirtual + " in scenery " +
                       Utf8FromPath(pathSceneryPath));
    }

    std::uint64_t ulIndex = BinarySearch(vctCache, strVirtual);
    if (ulIndex != kNotFound) {
        ObjResource* resource = PickVariant(vctCache[ulIndex]);
        if (Logger.HasSinks(LogLevel::kVerbose)) {
            Logger.Verbose("Found cached object for virtual path " + strVirtual +
                           " real path is: " + Utf8FromPath(resource->pathObj));
        }
        return resource;
    }

    std::vector<std::string> vctCandidates;
    XPLMLookupObjects(strVirtual.c_str(), static_cast<float>(dblLat), static_cast<float>(dblLon),
                      &ObjLoader::load_cb, &vctCandidates);
    // The library names its files relative to the simulator's root, not to the working folder.
    for (std::string& candidate : vctCandidates) {
        candidate.insert(0, PREF_strXPPath);
    }

    if (vctCandidates.empty()) {
        // The package folder is consulted only when the library knows nothing of the path.
        const std::string strJoined = Utf8FromPath(pathSceneryPath) + "\\" + strVirtual;
        std::filesystem::path realPath;
        try {
            realPath = ResolvePath(PathFromUtf8(strJoined));
        } catch (const std::exception& e) {
            errorsOnce.Error(Placed(strObjectsFile, intObjectsLine,
                                    LoadFailurePrefix(strJoined, strVirtual) + " : " + e.what()));
            return nullptr;
        }
        if (PathMissing(realPath)) {
            // The path as typed, with what an editor does not show written out, and the line that named it.
            const std::string strReal = ShownPath(realPath);
            const std::string strVisible = VisibleText(strReal);
            const std::string strMessage =
                "No library object found for object " + strVirtual + " and real path: " + strReal +
                " does not exist!" +
                (strVisible == strReal ? std::string()
                                       : " It holds characters that do not show: '" + strVisible + "'");
            errorsOnce.Error(Placed(strObjectsFile, intObjectsLine, strMessage));
            return nullptr;
        }
        vctCandidates.push_back(Utf8FromPath(realPath));
    }
    return LoadNewEntry(strVirtual, std::move(vctCandidates), bAsync, strObjectsFile, intObjectsLine);
}

ObjResource* ObjLoader::LoadNewEntry(const std::string& strVirtual, std::vector<std::string> vctCandidates,
                                     bool bAsync, const std::string& strObjectsFile, int intObjectsLine) {
    std::sort(vctCandidates.begin(), vctCandidates.end());
    vctCandidates.erase(std::unique(vctCandidates.begin(), vctCandidates.end()), vctCandidates.end());

    // The new entry is built on its own and enters the cache only when it holds something, so the cache
    // stays sorted and complete even when a resource's load throws.
    CacheEntry entry{strVirtual, {}};
    for (const std::string& candidate : vctCandidates) {
        if (IsBlankPlaceholder(candidate)) {
            Logger.Verbose("Skipping \"blank\" object at real path: " + candidate);
            continue;
        }
        try {
            auto resource = std::make_shared<ObjResource>();
            resource->SetAskedBy(strObjectsFile, intObjectsLine);
            resource->SetPath(PathFromUtf8(candidate));
            entry.value.push_back(std::move(resource));
        } catch (const std::exception& e) {
            errorsOnce.Error(Placed(strObjectsFile, intObjectsLine,
                                    LoadFailurePrefix(candidate, strVirtual) + " : " + e.what()));
        } catch (...) {
            errorsOnce.Error(Placed(strObjectsFile, intObjectsLine,
                                    LoadFailurePrefix(candidate, strVirtual) + " Unknown error!"));
        }
    }

    // Missing files are dropped silently; every other variant is loaded now, not only the one returned.
    // Should a load throw, the entry dies here and its resources release whatever they started.
    entry.value.erase(std::remove_if(entry.value.begin(), entry.value.end(),
                                     [](const std::shared_ptr<ObjResource>& r) { return r->bMissing; }),
                      entry.value.end());
    for (const auto& resource : entry.value) {
        resource->LoadIntoXP(bAsync);
    }

    if (entry.value.empty()) {
        // Not cached: every object spawned with the path asks again.
        errorsOnce.Error(Placed(strObjectsFile, intObjectsLine,
                                "Failed to load any objects for virtual path: " + strVirtual));
        return nullptr;
    }

    vctCache.push_back(std::move(entry));
    std::sort(vctCache.begin(), vctCache.end());
    return PickVariant(vctCache[BinarySearch(vctCache, strVirtual)]);
}

void ObjLoader::ReportRepeatedErrors() {
    errorsOnce.Report();
    for (CacheEntry& entry : vctCache) {
        for (const std::shared_ptr<ObjResource>& resource : entry.value) {
            resource->errorsOnce.Report();
        }
    }
}

void ObjLoader::ClearCache() {
    for (CacheEntry& entry : vctCache) {
        for (std::shared_ptr<ObjResource>& resource : entry.value) {
            // A copy of this loader may still draw from the resource; the last holder unloads it.
            if (resource.use_count() == 1) {
                resource->Unload();
            }
            resource.reset();
        }
    }
    vctCache.clear();
}
