// One scenery package: a folder (or a sub-folder of a multi-package) with the
// plugin's control files.
//
// The constructor reads Init.tvo (bounds of the area in which the package is
// alive, debug flag, priming time, activity dataref, minimum plugin version,
// stopping for the user's aircraft)
// and loads Objects.tvo, Datarefs.tvo and PCL.tvo into the three components.
// TryActivate switches the components on and off as the aircraft moves.
//
// Copies are memberwise. The simulator holds addresses inside the components
// only while they are active (flight loops, command handlers), and each
// component keeps that context on the heap and refuses to be copied while
// active; the package list is only ever copied or grown while every package is
// inactive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datarefs/DatarefPackage.h"
#include "objects/ObjectPackage.h"
#include "pcl/PCL.h"

class DiagnosticSink;
class IgnoredLines;
class LineCursor;

class SceneryPackage {
  public:
    // folder + subPath is the folder holding the control files and ends with the
    // directory separator: an ordinary package passes its folder with a trailing
    // separator and an empty subPath, a sub-package the top-level folder without
    // one and subPath = separator + relative path + separator. Throws on
    // malformed input: std::out_of_range for a missing line or field of Init.tvo,
    // std::invalid_argument or std::out_of_range for a number that cannot be
    // read, and whatever the three component loaders throw. A package whose
    // minimum version is not met comes back with bLoadable false and nothing
    // loaded.
    // With a sink (tarvelo-lint), findings go there instead of being thrown, and a
    // package whose minimum version is not met is still read to its end.
    SceneryPackage(std::string strFolder, std::string strSubPath, bool bDebugIn,
                   DiagnosticSink* ptrSink = nullptr);

    // Reads the text of an Init file (named strInitPath in messages) into the
    // bounds, the debug flag, the activity dataref and intPrimeTime; false when
    // the minimum version is not met. Throws as the constructor does.
    bool ReadInitText(std::string_view strText, const std::string& strInitPath, int& intPrimeTime,
                      DiagnosticSink* ptrSink = nullptr);

    // A package read from the texts of its Init and Objects files (named in messages as given), every
    // finding going to sink: how a tool checks the files it is about to write with the plugin's own readers.
    static SceneryPackage FromTexts(std::string_view strInit, const std::string& strInitName,
                                    std::string_view strObjects, const std::string& strObjectsName,
                                    DiagnosticSink& sink);

    // With bForce false, switches objects and datarefs by the aircraft's position
    // inside the bounds and, in a call that changed neither, the lighting by the
    // bounds widened by one degree. With bForce true, deactivates everything
    // whatever the state. Errors reach the caller.
    void TryActivate(bool bForce);
    // The same switching (bForce false) for the aircraft at this position, read once a frame for all
    // packages (ReadAircraftPosition).
    void TryActivateAt(double dblLat, double dblLon);
    // The user's aircraft, degrees.
    static void ReadAircraftPosition(double* dblLat, double* dblLon);

    double dblNorth = 0.0;  // degrees latitude
    double dblSouth = 0.0;
    double dblEast = 0.0;  // degrees longitude
    double dblWest = 0.0;
    ObjectPackage objPackage;
    DatarefPackage drefPackage;
    PCL pcl;
    std::string strName;       // display name: the folder without the simulator's root folder
    std::string strPath;       // the folder argument unchanged
    std::string strSubFolder;  // the sub-path argument unchanged: empty for an ordinary package
    bool bDebug = false;
    bool bActive = false;       // objects and datarefs are active
    bool bPclActive = false;    // pilot-controlled lighting is listening
    bool bLoadable = true;      // the minimum version check passed
    bool bStopped = false;      // switching it failed: it stays off until the plugin is enabled again
    std::string strActiveDref;  // activity dataref name; empty when none

  private:
    SceneryPackage() = default;
    // Reads Init.tvo; returns false when the package must not be loaded (minimum
    // version not met).
    bool ReadInitFile(const std::string& strInitPath, int& intPrimeTime, DiagnosticSink* ptrSink);
    bool ReadInitLines(LineCursor& lines, const std::string& strInitPath, int& intPrimeTime,
                       DiagnosticSink* ptrSink);
    bool ReadOptionLine(const std::string& strInitPath, const std::vector<std::string>& vctFields,
                        int intLineNumber, int& intPrimeTime, DiagnosticSink* ptrSink,
                        IgnoredLines* ptrIgnored = nullptr);
    // AVOID: switches stopping for the user's aircraft on or off for this package, and its clearance.
    void ApplyAvoidLine(const std::string& strInitPath, const std::vector<std::string>& vctFields,
                        int intLineNumber, DiagnosticSink* ptrSink);
    // GIVEWAY: switches giving way between routes at crossings on or off for this package.
    void ApplyGiveWayLine(const std::string& strInitPath, const std::string& strValue, int intLineNumber,
                          DiagnosticSink* ptrSink);
    void CheckBounds(const std::string& strInitPath, DiagnosticSink& sink) const;
    void Activate();
    void Deactivate();
    void ForceDeactivate();
};
