// The layout of an airport as X-Plane's "Earth nav data/apt.dat" gives it (versions 1000 to 1200 of
// Laminar's format): land and water runways, helipads, pavement with its holes, linear features such as
// taxi lines, and the airport boundary. The preview draws these beneath the routes; only the rows it needs
// are read, and every other row code is passed over as valid content it does not draw.
//
// A row with a code the reader draws but fields it cannot use is skipped and counted, with its line and
// reason kept for the page; a missing or broken file gives an empty layout and a reason, never an error.
#pragma once

#include <string>
#include <vector>

struct AptPoint {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
};

// A node of a pavement ring or a line: a Bézier node carries the control point of the curve leaving it;
// the curve arriving at it uses that point mirrored through the node.
struct AptNode {
    AptPoint at;
    bool bCurve = false;
    AptPoint control;
};

struct AptPath {
    std::vector<AptNode> vctNodes;
    bool bClosed = false;  // the last node runs back to the first
};

struct AptRunway {
    std::string strEnd1, strEnd2;  // "07L", "25R"
    AptPoint end1, end2;           // the two runway ends
    double dblWidth = 0.0;         // metres
};

struct AptHelipad {
    std::string strName;
    AptPoint at;
    double dblHeading = 0.0;  // degrees true
    double dblLength = 0.0;   // metres
    double dblWidth = 0.0;
};

// A pavement (the first ring its outline, the others its holes), a linear feature or a boundary.
struct AptShape {
    std::string strName;
    std::vector<AptPath> vctPaths;
};

struct AptLayout {
    std::vector<std::string> vctAirports;  // "XTVO Tarvelo Field", one for each airport header
    std::vector<AptRunway> vctRunways;
    std::vector<AptRunway> vctWaterRunways;
    std::vector<AptHelipad> vctHelipads;
    std::vector<AptShape> vctPavements;
    std::vector<AptShape> vctLines;
    std::vector<AptShape> vctBoundaries;
    int intRows = 0;                    // rows read, the header's two lines not counted
    int intSkipped = 0;                 // rows that could not be read
    std::vector<std::string> vctNotes;  // "line 12: ..." for the first skipped rows
    std::string strError;               // why the file gave nothing ("" when it was read)

    bool Empty() const;
};

class AptDatReader {
  public:
    // Reads the file at path (UTF-8); one that cannot be opened gives an empty layout and the reason.
    static AptLayout ReadFile(const std::string& strPath);
    static AptLayout ReadText(const std::string& strText);
};
