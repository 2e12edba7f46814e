// One drawn copy of an object resource, plus a drawn copy of its sound companion that exists only while
// the viewer is within the sound range.
//
// Instances are plain values held in the object package's instance list and referred to by slot index.
// Copying copies the simulator handles as they are (the package copies a fresh instance into a reused
// slot); destroying the value releases nothing, so Destroy() must be called first.
#pragma once

#include <cmath>

#include "core/XPLMInterface.h"
#include "simobjects/ObjResource.h"

class InstanceBudget;

class ObjInstance {
  public:
    // No simulator call is made here: the instance is shown by the first SetPosition that finds its
    // resource loaded. A null or missing resource gives an instance that can never be shown.
    // With bListsWaitingIn the instance also lists tvo/anim_obj_waiting, a thirteenth value, and with
    // bListsWaitingForIn as well tvo/anim_obj_waiting_for, a fourteenth.
    ObjInstance(ObjResource* resource, double soundRange, bool bListsWaitingIn = false,
                bool bListsWaitingForIn = false);
    ~ObjInstance();
    ObjInstance(const ObjInstance&) = default;
    ObjInstance& operator=(const ObjInstance&) = default;

    // Places the instance (degrees, metres above mean sea level, degrees) and feeds its twelve dataref
    // values (values points at least twelve floats, thirteen when it lists the waiting dataref); creates the
    // simulator instance once the resource is loaded, and creates or destroys the sound copy as the viewer
    // (degrees) comes within or leaves the sound range. Allocates nothing.
    void SetPosition(double lat, double lon, double alt, double heading, double pitch, double roll,
                     const float* values, double dblViewLat, double dblViewLon) {
        // Every moving object comes here every frame, mostly already shown and without a sound companion:
        // that case is placed right here, without the call and the checks the other cases need. (A failed
        // instance is never created.)
        if (bCreated && !bSoundCreated && ptrResource->soundObjRef == nullptr) {
            XPLMDrawInfo_t drawInfo = DrawInfoOf(lat, lon, alt, heading, pitch, roll);
            if (!IsFinite(drawInfo)) {
                RefusePose();
                return;
            }
            StorePose(lat, lon, alt, heading, pitch, roll);
            XPLMInstanceSetPosition(instRef, &drawInfo, values);
            return;
        }
        SetPositionOtherwise(lat, lon, alt, heading, pitch, roll, values, dblViewLat, dblViewLon);
    }

    // Keeps the pose without showing the instance: the next SetPosition shows it. A pose that is no finite
    // number is refused as SetPosition refuses it.
    void KeepPose(double lat, double lon, double alt, double heading, double pitch, double roll) {
        if (!IsFinite(DrawInfoOf(lat, lon, alt, heading, pitch, roll))) {
            RefusePose();
            return;
        }
        StorePose(lat, lon, alt, heading, pitch, roll);
    }

    // Sends the pose of the last SetPosition again, converted into the simulator's local frame as it is
    // now, with these values (twelve floats): the local frame moves under instances, which keep their local
    // coordinates. Nothing for an instance that is not shown.
    void Replace(const float* values);

    // Shows an instance placed while its object was still loading, at its last pose, once the object has
    // arrived. True while it still waits for its object.
    bool ShowOnceLoaded();

    // A static object's instance: where the simulator offers it, it moves the instance with its local frame
    // (now, or once the instance is created), and Replace leaves it alone.
    void AskAutoShift();

    // Releases the simulator instances; the pose stays, so a later SetPosition shows the instance again.
    void Destroy();
    // The same, the releasing left to the budget, which destroys them now or in a later frame.
    void HandOver(InstanceBudget& budget);

    // The instance datarefs in the order of the values array, null-terminated (twelve names).
    static const char* const* DatarefNames();
    static constexpr int kDatarefCount = 12;

    ObjResource* ptrResource = nullptr;  // not owned
    XPLMInstanceRef instRef = nullptr;
    XPLMInstanceRef soundInstRef = nullptr;
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
    double dblAlt = 0.0;      // metres above mean sea level
    double dblHeading = 0.0;  // degrees
    double dblPitch = 0.0;
    double dblRoll = 0.0;
    bool bCreated = false;
    bool bSoundCreated = false;
    bool bFailed = false;
    bool bCreationRefused = false;     // the frame's share of creations was spent: shown in a later one
    bool bPoseRefusedTold = false;     // a pose that was no finite number was refused and said so
    bool bListsWaiting = false;        // lists tvo/anim_obj_waiting after the twelve: values holds thirteen
    bool bListsWaitingFor = false;     // and tvo/anim_obj_waiting_for after it: values holds fourteen
    bool bAutoShift = false;           // asked for the simulator to move it with its local frame
    bool bShiftedBySimulator = false;  // and the simulator does
    double dblSoundRange = 0.0;        // metres, horizontal distance from the viewer

  private:
    // The names this instance lists, null-terminated.
    const char** ListedDatarefs() const;
    void SetPositionOtherwise(double lat, double lon, double alt, double heading, double pitch, double roll,
                              const float* values, double dblViewLat, double dblViewLon);
    void StorePose(double lat, double lon, double alt, double heading, double pitch, double roll) {
        dblLat = lat;
        dblLon = lon;
        dblAlt = alt;
        dblHeading = heading;
        dblPitch = pitch;
        dblRoll = roll;
    }
    // The pose in the simulator's local frame.
    static XPLMDrawInfo_t DrawInfoOf(double lat, double lon, double alt, double heading, double pitch,
                                     double roll) {
        double dblX = 0.0;
        double dblY = 0.0;
        double dblZ = 0.0;
        XPLMWorldToLocal(lat, lon, alt, &dblX, &dblY, &dblZ);
        XPLMDrawInfo_t drawInfo;
        drawInfo.structSize = sizeof(XPLMDrawInfo_t);
        drawInfo.x = static_cast<float>(dblX);
        drawInfo.y = static_cast<float>(dblY);
        drawInfo.z = static_cast<float>(dblZ);
        drawInfo.pitch = static_cast<float>(pitch);
        drawInfo.heading = static_cast<float>(heading);
        drawInfo.roll = static_cast<float>(roll);
        return drawInfo;
    }
    // The simulator must only ever get finite numbers. A sum of the six is finite exactly when each is (the
    // sum of floats in a double cannot overflow), at the cost of a few additions.
    static bool IsFinite(const XPLMDrawInfo_t& drawInfo) {
        const double dblSum = static_cast<double>(drawInfo.x) + static_cast<double>(drawInfo.y) +
                              static_cast<double>(drawInfo.z) + static_cast<double>(drawInfo.pitch) +
                              static_cast<double>(drawInfo.heading) + static_cast<double>(drawInfo.roll);
        return std::isfinite(dblSum);
    }
    // The instance stays where it was; said once.
    void RefusePose();
    void CreateSoundCopy();
};
