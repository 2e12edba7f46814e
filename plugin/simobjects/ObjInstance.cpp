#include "simobjects/ObjInstance.h"

#include <algorithm>
#include <array>

#include "anim/Geometry.h"
#include "common/Logging.h"
#include "common/Utf8Path.h"
#include "simobjects/InstanceAutoShift.h"
#include "simobjects/InstanceBudget.h"
#include "simobjects/ObjResource.h"

namespace {

// The simulator takes the lists as non-const char pointers; they are never written. The first twelve names
// are every instance's; packages where moving objects wait for the user's aircraft add the thirteenth.
const char* arrWaitingDatarefs[ObjInstance::kDatarefCount + 3] = {"tvo/anim_obj_dist_travelled",
                                                                  "tvo/anim_obj_speed",
                                                                  "tvo/anim_obj_1",
                                                                  "tvo/anim_obj_2",
                                                                  "tvo/anim_obj_3",
                                                                  "tvo/anim_obj_4",
                                                                  "tvo/anim_obj_5",
                                                                  "tvo/anim_obj_6",
                                                                  "tvo/anim_obj_7",
                                                                  "tvo/anim_obj_8",
                                                                  "tvo/anim_obj_9",
                                                                  "tvo/anim_obj_10",
                                                                  "tvo/anim_obj_waiting",
                                                                  "tvo/anim_obj_waiting_for",
                                                                  nullptr};

// The list ending after the waiting dataref, for packages whose routes do not give way to each other.
std::array<const char*, ObjInstance::kDatarefCount + 2> WaitingDatarefs() {
    std::array<const char*, ObjInstance::kDatarefCount + 2> names{};
    std::copy_n(arrWaitingDatarefs, ObjInstance::kDatarefCount + 1, names.begin());
    return names;
}
std::array<const char*, ObjInstance::kDatarefCount + 2> arrOnlyWaitingDatarefs = WaitingDatarefs();

// The same list ending before the waiting dataref.
std::array<const char*, ObjInstance::kDatarefCount + 1> InstanceDatarefs() {
    std::array<const char*, ObjInstance::kDatarefCount + 1> names{};
    std::copy_n(arrWaitingDatarefs, ObjInstance::kDatarefCount, names.begin());
    return names;
}
std::array<const char*, ObjInstance::kDatarefCount + 1> arrInstanceDatarefs = InstanceDatarefs();

const char* const kFailedResourceMessage =
    "You tried to create an ObjInstance from a failed ObjResource! Obj path must be wrong, or file is "
    "missing!";

}  // namespace

const char* const* ObjInstance::DatarefNames() {
    return arrInstanceDatarefs.data();
}

const char** ObjInstance::ListedDatarefs() const {
    if (!bListsWaiting) {
        return arrInstanceDatarefs.data();
    }
    return bListsWaitingFor ? arrWaitingDatarefs : arrOnlyWaitingDatarefs.data();
}

ObjInstance::ObjInstance(ObjResource* resource, double soundRange, bool bListsWaitingIn,
                         bool bListsWaitingForIn)
    : bListsWaiting(bListsWaitingIn),
      bListsWaitingFor(bListsWaitingIn && bListsWaitingForIn),
      dblSoundRange(soundRange) {
    if (resource == nullptr) {
        bFailed = true;
        Logger.Verbose(kFailedResourceMessage);
        return;
    }
    Logger.Verbose("Creating ObjInstance from ObjResource at path: ");
    Logger.Verbose(Utf8FromPath(resource->pathObj));
    ptrResource = resource;
    if (resource->bMissing) {
        bFailed = true;
        Logger.Verbose(kFailedResourceMessage);
    }
}

ObjInstance::~ObjInstance() {
    if (!bCreated) {
        return;
    }
    try {
        Logger.Verbose("You deleted an ObjInstance without unloading it first!");
    } catch (...) {
        // A destructor must not throw; the note is only a hint for the log.
    }
}

void ObjInstance::SetPositionOtherwise(double lat, double lon, double alt, double heading, double pitch,
                                       double roll, const float* values, double dblViewLat,
                                       double dblViewLon) {
    if (bFailed) {
        return;
    }
    const XPLMDrawInfo_t drawInfo = DrawInfoOf(lat, lon, alt, heading, pitch, roll);
    if (!IsFinite(drawInfo)) {
        RefusePose();
        return;
    }
    StorePose(lat, lon, alt, heading, pitch, roll);

    const ObjResource& resource = *ptrResource;
    if (!bCreated && resource.bLoaded && resource.objRef != nullptr) {
        // Arrival brings thousands at once: beyond this frame's share the instance waits for a later one.
        bCreationRefused = !PluginInstanceBudget().TakeCreation();
        if (bCreationRefused) {
            return;
        }
        if (Logger.HasSinks(LogLevel::kVerbose)) {
            Logger.Verbose("Showing object");
        }
        instRef = XPLMCreateInstance(resource.objRef, ListedDatarefs());
        bCreated = instRef != nullptr;
        if (bCreated && bAutoShift) {
            bShiftedBySimulator = SetInstanceAutoShift(instRef);
        }
    }
    if (!bCreated) {
        return;
    }

    // The distance is only needed while a sound copy exists or could be made.
    if (bSoundCreated || resource.soundObjRef != nullptr) {
        bool bNear = dblSoundRange >= GetWorldDistance(lat, lon, dblViewLat, dblViewLon);
        if (bNear && !bSoundCreated && resource.soundObjRef != nullptr) {
            CreateSoundCopy();
        } else if (!bNear && bSoundCreated) {
            XPLMDestroyInstance(soundInstRef);
            soundInstRef = nullptr;
            bSoundCreated = false;
        }
    }

    XPLMInstanceSetPosition(instRef, &drawInfo, values);
    if (bSoundCreated) {
        XPLMInstanceSetPosition(soundInstRef, &drawInfo, values);
    }
}

void ObjInstance::RefusePose() {
    if (bPoseRefusedTold) {
        return;
    }
    bPoseRefusedTold = true;
    // The first instance refused is told; the object's other instances are only counted.
    ptrResource->errorsOnce.Error(ptrResource->Placed(
        "An instance of " + ShownPath(ptrResource->pathObj) +
        " was to be placed at a position that is not a finite number; it stays where it was."));
}

void ObjInstance::AskAutoShift() {
    bAutoShift = true;
    if (bCreated && !bShiftedBySimulator) {
        bShiftedBySimulator = SetInstanceAutoShift(instRef);
        if (bSoundCreated) {
            SetInstanceAutoShift(soundInstRef);
        }
    }
}

void ObjInstance::Replace(const float* values) {
    if (!bCreated || bShiftedBySimulator) {
        return;
    }
    XPLMDrawInfo_t drawInfo = DrawInfoOf(dblLat, dblLon, dblAlt, dblHeading, dblPitch, dblRoll);
    XPLMInstanceSetPosition(instRef, &drawInfo, values);
    if (bSoundCreated) {
        XPLMInstanceSetPosition(soundInstRef, &drawInfo, values);
    }
}

bool ObjInstance::ShowOnceLoaded() {
    if (bCreated || bFailed || ptrResource == nullptr) {
        return false;
    }
    if (ptrResource->bLoaded) {
        static const float kNoValues[kDatarefCount + 2] = {};
        SetPositionOtherwise(dblLat, dblLon, dblAlt, dblHeading, dblPitch, dblRoll, kNoValues, 0.0, 0.0);
        return !bCreated && bCreationRefused;
    }
    return ptrResource->LoadPending();
}

void ObjInstance::CreateSoundCopy() {
    if (!PluginInstanceBudget().TakeCreation()) {
        return;  // the next placing within the range tries again
    }
    soundInstRef = XPLMCreateInstance(ptrResource->soundObjRef, ListedDatarefs());
    bSoundCreated = soundInstRef != nullptr;
    if (bSoundCreated && bShiftedBySimulator) {
        SetInstanceAutoShift(soundInstRef);
    }
}

void ObjInstance::Destroy() {
    if (bCreated) {
        XPLMDestroyInstance(instRef);
        instRef = nullptr;
    }
    if (bSoundCreated) {
        XPLMDestroyInstance(soundInstRef);
        soundInstRef = nullptr;
        bSoundCreated = false;
    }
    bCreated = false;
    bShiftedBySimulator = false;
}

void ObjInstance::HandOver(InstanceBudget& budget) {
    budget.HandOver(bCreated ? instRef : nullptr);
    budget.HandOver(bSoundCreated ? soundInstRef : nullptr);
    instRef = nullptr;
    soundInstRef = nullptr;
    bCreated = false;
    bSoundCreated = false;
    bShiftedBySimulator = false;
}
