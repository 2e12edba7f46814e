// One object file loaded (or being loaded) by the simulator, with its optional companion sound object.
//
// Resources are created, loaded, unloaded and destroyed by the package's object cache (ObjLoader); drawn
// instances only point at them. A resource never moves once created (copying and moving are deleted), and
// it releases whatever simulator objects it still holds when it dies, so nothing can leak through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/RepeatedErrors.h"
#include "core/XPLMInterface.h"

class ObjResource {
  public:
    ObjResource() = default;
    ~ObjResource();
    ObjResource(const ObjResource&) = delete;
    ObjResource& operator=(const ObjResource&) = delete;
    ObjResource(ObjResource&&) = delete;
    ObjResource& operator=(ObjResource&&) = delete;

    // The Objects.tvo line that first asked for the object, named in the resource's messages (none when the
    // line is 0).
    void SetAskedBy(const std::string& strFile, int intLine) {
        strAskedByFile = strFile;
        intAskedByLine = intLine;
    }
    // The message placed at that line.
    std::string Placed(const std::string& strMessage) const;

    // Sets pathObj (resolved), bMissing (the path as given does not exist) and pathSound (the
    // "<stem>_sound.obj" file beside the object, or empty when there is none).
    void SetPath(std::filesystem::path pathFile);

    // Starts loading the object and its sound companion, blocking or asynchronously. The asynchronous path
    // reads the sound object's range lines first; a range value that is not a number throws the number
    // parser's std::invalid_argument / std::out_of_range (after the object's own load was requested).
    void LoadIntoXP(bool bAsync);

    // Releases the loaded simulator objects. Loads still pending are disowned: the object they deliver
    // later is unloaded on arrival.
    void Unload();

    // Completion callbacks handed to XPLMLoadObjectAsync. The reference is the number of the pending load
    // (never an address), looked up again here, so a completion for a resource that was unloaded or
    // destroyed in the meantime touches nothing and only releases the object it delivers.
    static void ObjLoadedAsync(XPLMObjectRef objectRef, void* reference);
    static void ObjLoadedAsyncSound(XPLMObjectRef objectRef, void* reference);

    // Reads the "#TVOSoundRange <metres>" lines of a sound object's text into the sound range; messages
    // name pathSound. A range that is not a number throws as LoadIntoXP does.
    void ReadSoundRangeText(std::string_view strText);

    // The sound range in metres ("MSD" of mapProperties), 0.0 when the sound object set none.
    double GetSoundRange() const;

    // The object's asynchronous load has not completed yet.
    bool LoadPending() const { return ulObjLoadId != 0; }

    // Asynchronous loads in flight over all resources (completions not yet delivered).
    static std::size_t PendingAsyncLoads();

    std::filesystem::path pathObj;
    std::filesystem::path pathSound;
    std::string strAskedByFile;
    int intAskedByLine = 0;
    // What the resource's instances fail at, each told once per activation (ObjLoader::ReportRepeatedErrors).
    RepeatedErrors errorsOnce;
    XPLMObjectRef objRef = nullptr;
    XPLMObjectRef soundObjRef = nullptr;
    bool bLoaded = false;   // objRef is a usable object: instances may be created from it
    bool bMissing = false;  // the object file does not exist; such a resource is never loaded
    std::map<std::string, double> mapProperties;  // "MSD": sound range, metres

  private:
    void ReadSoundRange();
    void ObjectArrived(XPLMObjectRef objectRef);
    void SoundArrived(XPLMObjectRef objectRef);
    void DisownPendingLoads();

    std::uint64_t ulObjLoadId = 0;    // number of the pending asynchronous object load, 0 when none
    std::uint64_t ulSoundLoadId = 0;  // the same for the sound object
};
