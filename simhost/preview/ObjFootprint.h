// The footprint of an X-Plane object: how far its vertices reach across (x, metres to the right) and along
// (z, metres to the back) in the object's own frame, which the preview draws as a rectangle turned to the
// object's heading. Only the three header lines and the VT rows of an OBJ8 file are read; nothing else of
// the object matters for its size on a map.
#pragma once

#include <map>
#include <string>

struct ObjFootprint {
    bool bOk = false;
    double dblMinX = 0.0;  // metres; x to the right, z to the back, as the object file has them
    double dblMaxX = 0.0;
    double dblMinZ = 0.0;
    double dblMaxZ = 0.0;
    std::string strReason;  // why there is no footprint: "line 2: version 700, not 800 (OBJ8)" and the like

    double Across() const { return dblMaxX - dblMinX; }
    double Along() const { return dblMaxZ - dblMinZ; }
};

class ObjFootprintReader {
  public:
    // The footprint of the object file at path (UTF-8). Never throws: a file that cannot be opened, is not
    // OBJ8 or has no usable vertex comes back with bOk false and the reason.
    static ObjFootprint ReadFile(const std::string& strPath);
    static ObjFootprint ReadText(const std::string& strText);
};

// The footprints of the files a page draws, each file read once.
class ObjFootprintCache {
  public:
    const ObjFootprint& Of(const std::string& strFile);
    const std::map<std::string, ObjFootprint>& All() const { return mapFootprints; }

  private:
    std::map<std::string, ObjFootprint> mapFootprints;
};
