// One drawn copy of an object resource, plus a drawn copy of its sound companion that exists only while
// the viewer is within the sound range.
//
// Instances are plain values held in the object package's instance list and referred to by slot index.
// Copying copies the simulator handles as they are (the package copies a fresh instance into a reused
// slot); destroying the value releases nothing, so Destroy() must be called first.
#pragma once

#include "core/XPLMInterface.h"

class ObjResource;

class ObjInstance {
  public:
    // No simulator call is made here: the instance is shown by the first SetPosition that finds its
    // resource loaded. A null or missing resource gives an instance that can never be shown.
    ObjInstance(ObjResource* resource, double soundRange);
    ~ObjInstance();
    ObjInstance(const ObjInstance&) = default;
    ObjInstance& operator=(const ObjInstance&) = default;

    // Places the instance (degrees, metres above mean sea level, degrees) and feeds its twelve dataref
    // values (values points at least twelve floats); creates the simulator instance once the resource is
    // loaded, and creates or destroys the sound copy as the viewer (degrees) comes within or leaves the
    // sound range. Allocates nothing.
    void SetPosition(double lat, double lon, double alt, double heading, double pitch, double roll,
                     const float* values, double dblViewLat, double dblViewLon);

    // Releases the simulator instances; the pose stays, so a later SetPosition shows the instance again.
    void Destroy();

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
    double dblSoundRange = 0.0;  // metres, horizontal distance from the viewer

  private:
    void CreateSoundCopy();
};
