// The package's object cache: turns a virtual object path (a library path or a path inside the package
// folder) into a loaded ObjResource, loading every variant the library offers once and picking one at
// random per request.
//
// The cache owns its resources. A copy of a loader (packages are copied while they are being built)
// shares the resources with the original instead of owning the same pointers twice: a resource is
// unloaded and destroyed when the last cache holding it lets go of it, by ClearCache or destruction.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/TextUtils.h"
#include "core/RepeatedErrors.h"
#include "simobjects/ObjResource.h"

class ObjLoader {
  public:
    using CacheEntry = DumbPair<std::string, std::vector<std::shared_ptr<ObjResource>>>;

    // Returns a resource for the virtual path, or null (after logging why) when nothing could be loaded.
    // The library is asked for the objects it allows at dblLat, dblLon (degrees), the place of the object
    // about to be drawn; the files it names are relative to the simulator's root (PREF_strXPPath). A
    // resource already cached is returned as it is, whatever bAsync and the position: the cache is kept by
    // virtual path alone, so the first object placed with a path decides its variants for the package.
    // Library regions are made of whole 1-degree tiles and a package spans a few kilometres, so only a
    // package that straddles a region's border could want other variants for its far side.
    // Throws only what a resource's asynchronous load throws for a malformed sound range line; the cache is
    // left as before the call.
    // strObjectsFile and intObjectsLine name the line that asked for the object, for the message when it
    // cannot be found (none when the line is 0).
    ObjResource* GetObj(std::filesystem::path pathVirtualPath, std::filesystem::path pathSceneryPath,
                        double dblLat, double dblLon, bool bAsync,
                        const std::string& strObjectsFile = std::string(), int intObjectsLine = 0);

    // Unloads and destroys every cached resource (unless a copy of this loader still holds it) and empties
    // the cache. Every instance drawn from these resources must be destroyed first.
    void ClearCache();

    // Library enumerator for XPLMLookupObjects; ref is the std::vector<std::string> collecting the files
    // as the simulator names them (relative to its root).
    static void load_cb(const char* filePath, void* ref);

    // Sorted by key, no duplicate keys, no empty entries.
    const std::vector<CacheEntry>& Cache() const { return vctCache; }

    // An object that cannot be found or loaded is asked for again by every object spawned with it, and a
    // loaded one can be refused a pose by each of its instances. Each such error is logged at its first
    // request; the later ones are only counted, and this logs that count, once per error, and starts
    // afresh. Called when the package is deactivated.
    void ReportRepeatedErrors();

  private:
    ObjResource* PickVariant(const CacheEntry& entry) const;
    ObjResource* LoadNewEntry(const std::string& strVirtual, std::vector<std::string> vctCandidates,
                              bool bAsync, const std::string& strObjectsFile, int intObjectsLine);

    std::vector<CacheEntry> vctCache;
    RepeatedErrors errorsOnce;
};
