#include "simobjects/ObjResource.h"

#include <cctype>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/CallbackGuard.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"

namespace {

const char* const kSoundRangeKey = "MSD";
const char* const kSoundRangeKeyword = "#tvosoundrange";
// Counts the characters of the keyword above, including the #, without the terminating null; the
// two must change together.
constexpr std::size_t kSoundRangeKeywordLength = 14;

// Asynchronous loads in flight, by load number. The simulator gets the number as its reference, so a
// completion that arrives after its resource was unloaded or destroyed finds no entry and touches nothing.
struct PendingLoad {
    // A plain pointer is enough: a resource never moves, and its destructor removes its entries
    // through Unload.
    ObjResource* ptrResource = nullptr;
    bool bSound = false;
};

// No lock guards the table, so loads, unloads and completions must all run on one thread.
std::unordered_map<std::uint64_t, PendingLoad>& PendingLoads() {
    static std::unordered_map<std::uint64_t, PendingLoad> mapPending;
    return mapPending;
}

// Starts at 1 because 0 in ulObjLoadId and ulSoundLoadId means that no load is pending.
std::uint64_t ulNextLoadId = 1;

void* LoadIdToReference(std::uint64_t ulId) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ulId));
}

std::uint64_t ReferenceToLoadId(void* reference) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(reference));
}

// "The path for the object must be relative to the X-System base folder" (XPLMLoadObject), which every
// package and library file lies in. A file outside it (a path the root cannot reach without "..") keeps its
// full path, the one form that still names it.
std::string PathForSimulator(const std::filesystem::path& pathFile) {
    if (PREF_strXPPath.empty()) {
        return Utf8FromPath(pathFile);
    }
    std::filesystem::path pathRoot = PathFromUtf8(PREF_strXPPath).lexically_normal();
    if (!pathRoot.has_filename()) {
        pathRoot = pathRoot.parent_path();  // the root's trailing separator
    }
    const std::filesystem::path pathRelative = pathFile.lexically_normal().lexically_relative(pathRoot);
    if (pathRelative.empty() || *pathRelative.begin() == "..") {
        return Utf8FromPath(pathFile);
    }
    return pathRelative.generic_u8string();
}

std::uint64_t StartAsyncLoad(const std::filesystem::path& pathFile, XPLMObjectLoaded_f fnCallback,
                             ObjResource* ptrResource, bool bSound) {
    std::uint64_t id = ulNextLoadId++;
    PendingLoads()[id] = PendingLoad{ptrResource, bSound};
    XPLMLoadObjectAsync(PathForSimulator(pathFile).c_str(), fnCallback, LoadIdToReference(id));
    return id;
}

bool IsSoundRangeLine(const std::string& strLine) {
    // Lines of 13 characters or fewer are rejected here, which keeps the loop below inside the
    // string.
    if (strLine.size() <= kSoundRangeKeywordLength - 1) {
        return false;
    }
    for (std::size_t i = 0; i < kSoundRangeKeywordLength; ++i) {
        // Only the line is lowered, so the keyword constant must stay in lower case.
        // "#TVOSoundRange 500" matches; a line with a blank before the # does not.
        if (std::tolower(static_cast<unsigned char>(strLine[i])) != kSoundRangeKeyword[i]) {
            return false;
        }
    }
    return true;
}

// A completion handed over by the simulator: to its resource when that still waits for it, otherwise the
// delivered object is released at once, since nobody else will ever release it.
void DeliverAsyncLoad(XPLMObjectRef objectRef, void* reference,
                      void (*fnDeliver)(ObjResource*, XPLMObjectRef)) {
    auto& mapPending = PendingLoads();
    auto it = mapPending.find(ReferenceToLoadId(reference));
    if (it == mapPending.end()) {
        if (objectRef != nullptr) {
            XPLMUnloadObject(objectRef);
        }
        return;
    }
    ObjResource* resource = it->second.ptrResource;
    // The pointer is copied out first because erasing invalidates the iterator. Erasing before the
    // delivery means that no used number stays behind even if the delivery throws.
    mapPending.erase(it);
    fnDeliver(resource, objectRef);
}

}  // namespace

ObjResource::~ObjResource() {
    Unload();
}

std::string ObjResource::Placed(const std::string& strMessage) const {
    return intAskedByLine > 0 ? PlaceText(strAskedByFile, intAskedByLine, strMessage) : strMessage;
}

void ObjResource::SetPath(std::filesystem::path pathFile) {
    pathObj = ResolvePath(pathFile);
    if (PathMissing(pathFile)) {
        bMissing = true;
    }
    // For "car.obj" this gives "car_sound.obj" in the same folder.
    pathSound = pathObj.parent_path() / PathFromUtf8(Utf8FromPath(pathObj.stem()) + "_sound.obj");
    std::error_code ec;
    // With the error code overload a failed lookup does not throw; it counts as having no sound
    // file.
    if (!std::filesystem::exists(pathSound, ec)) {
        pathSound.clear();
    }
}

void ObjResource::LoadIntoXP(bool bAsync) {
    // A second load would otherwise overwrite, and so leak, what the first one delivered.
    Unload();
    bLoaded = false;
    if (bMissing) {
        return;
    }
    std::string message = "Starting async X-Plane loading for " + Utf8FromPath(pathObj);
    if (!pathSound.empty()) {
        message += " and sound object " + Utf8FromPath(pathSound);
    }
    Logger.Verbose(message);

    if (!bAsync) {
        objRef = XPLMLoadObject(PathForSimulator(pathObj).c_str());
        if (!pathSound.empty()) {
            soundObjRef = XPLMLoadObject(PathForSimulator(pathSound).c_str());
            if (soundObjRef == nullptr) {
                Logger.Warning(Placed("X-Plane could not load sound object " + ShownPath(pathSound)));
            }
        }
        // A null handle is never drawn: the resource stays unloaded and its instances stay hidden.
        bLoaded = objRef != nullptr;
        if (!bLoaded) {
            Logger.Error(Placed("X-Plane could not load object " + ShownPath(pathObj)));
        }
        return;
    }

    ulObjLoadId = StartAsyncLoad(pathObj, &ObjResource::ObjLoadedAsync, this, false);
    if (!pathSound.empty()) {
        ReadSoundRange();
        ulSoundLoadId = StartAsyncLoad(pathSound, &ObjResource::ObjLoadedAsyncSound, this, true);
    }
}

void ObjResource::ReadSoundRange() {
    // A sound object that cannot be read sets no range, as one without range lines.
    const TextFile file = ReadTextFile(pathSound);
    ReadSoundRangeText(file.strText);
}

void ObjResource::ReadSoundRangeText(std::string_view strText) {
    LineCursor lines(strText);
    std::string_view strLine;
    while (lines.Next(strLine)) {
        const int intLine = lines.LineNumber();
        const std::string line(strLine);
        if (!IsSoundRangeLine(line)) {
            continue;
        }
        std::vector<std::string> vctFields = TokenizeString(line, {' ', '\t'});
        if (vctFields.size() != 2) {
            Logger.Warning("Invalid #TVOSoundRange line in sound object " + ShownPath(pathSound));
            continue;
        }
        std::string strValue = vctFields[1];
        if (!strValue.empty() && strValue[0] == '+') {
            strValue.erase(0, 1);
        }
        double dblRange = 0.0;
        try {
            dblRange = StrToDouble(strValue);
        } catch (...) {
            Logger.Error("Invalid sound range \"" + vctFields[1] + "\" in sound object " +
                         ShownPath(pathSound) + " line " + std::to_string(intLine));
            throw;
        }
        mapProperties[kSoundRangeKey] = dblRange;
        Logger.Verbose("Parsed sound range of " + FormatFixed(dblRange, 6) + " for sound object " +
                       Utf8FromPath(pathSound));
    }
}

void ObjResource::Unload() {
    // Pending loads are disowned as well as loaded handles released, so nothing can arrive
    // afterwards. Paths and mapProperties are kept, which lets LoadIntoXP start again from here.
    DisownPendingLoads();
    if (objRef != nullptr) {
        XPLMUnloadObject(objRef);
        objRef = nullptr;
    }
    if (soundObjRef != nullptr) {
        XPLMUnloadObject(soundObjRef);
        soundObjRef = nullptr;
    }
    bLoaded = false;
}

void ObjResource::DisownPendingLoads() {
    auto& mapPending = PendingLoads();
    if (ulObjLoadId != 0) {
        // Without its entry, the completion finds no resource and DeliverAsyncLoad unloads what it
        // brings.
        mapPending.erase(ulObjLoadId);
        ulObjLoadId = 0;
    }
    if (ulSoundLoadId != 0) {
        mapPending.erase(ulSoundLoadId);
        ulSoundLoadId = 0;
    }
}

void ObjResource::ObjLoadedAsync(XPLMObjectRef objectRef, void* reference) {
    GuardedCall(
        [objectRef, reference] {
            // The inner lambda captures nothing, so it converts to the plain function pointer
            // DeliverAsyncLoad takes; being written inside a member, it may call the private
            // ObjectArrived.
            DeliverAsyncLoad(objectRef, reference, [](ObjResource* ptrResource, XPLMObjectRef ref) {
                ptrResource->ObjectArrived(ref);
            });
        },
        [](const char* chrWhat) { LogCaughtError("an object load completion", chrWhat); });
}

void ObjResource::ObjLoadedAsyncSound(XPLMObjectRef objectRef, void* reference) {
    GuardedCall(
        [objectRef, reference] {
            DeliverAsyncLoad(objectRef, reference, [](ObjResource* ptrResource, XPLMObjectRef ref) {
                ptrResource->SoundArrived(ref);
            });
        },
        [](const char* chrWhat) { LogCaughtError("a sound object load completion", chrWhat); });
}

void ObjResource::ObjectArrived(XPLMObjectRef objectRef) {
    // The handle is taken before anything that could throw, so it can never be lost.
    ulObjLoadId = 0;
    if (objectRef != nullptr) {
        objRef = objectRef;
        bLoaded = true;
    }
    if (Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose("Async loading of obj finished for obj: ");
        Logger.Verbose(Utf8FromPath(pathObj));
    }
    if (objectRef == nullptr) {
        // Never drawn: the resource stays unloaded and its instances stay hidden.
        Logger.Error(Placed("X-Plane could not load object " + ShownPath(pathObj)));
    }
}

void ObjResource::SoundArrived(XPLMObjectRef objectRef) {
    ulSoundLoadId = 0;
    if (objectRef != nullptr) {
        soundObjRef = objectRef;
    }
    if (Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose("Async loading of obj finished for obj: ");
        Logger.Verbose(Utf8FromPath(pathObj));
    }
    if (objectRef == nullptr) {
        Logger.Warning(Placed("X-Plane could not load sound object " + ShownPath(pathSound)));
    }
}

double ObjResource::GetSoundRange() const {
    // Looks the key up with find, since operator[] would insert a missing key and cannot be used
    // in a const method.
    auto it = mapProperties.find(kSoundRangeKey);
    return it == mapProperties.end() ? 0.0 : it->second;
}

std::size_t ObjResource::PendingAsyncLoads() {
    // Disowned loads have already left the table, so they are not counted even while the simulator
    // still has to complete them.
    return PendingLoads().size();
}
