#include "core/SceneryPackage.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "anim/AircraftAvoidance.h"
#include "common/FieldBuffer.h"
#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "common/Version.h"
#include "core/PluginInfo.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"
#include "datarefs/Operand.h"

namespace fs = std::filesystem;

namespace {

std::string Where(const std::string& strInitPath, int intLineNumber) {
    return ShownPath(strInitPath) + ": line " + std::to_string(intLineNumber);
}

// The Init file's own message form ("path: line N: ..."), which authors and tests
// know; the diagnostics mode gets the message without the place.
[[noreturn]] void ThrowInvalid(const std::string& strInitPath, int intLineNumber,
                               const std::string& strMessage) {
    throw PlacedInvalidArgument(Where(strInitPath, intLineNumber) + ": " + strMessage, strInitPath,
                                intLineNumber, strMessage);
}
[[noreturn]] void ThrowOutOfRange(const std::string& strInitPath, int intLineNumber,
                                  const std::string& strMessage, const char* chrSeparator = ": ") {
    throw PlacedOutOfRange(Where(strInitPath, intLineNumber) + chrSeparator + strMessage, strInitPath,
                           intLineNumber, strMessage);
}

// The first field of one of the five positional lines. These lines are not cut
// at a carriage return, so a CR LF file keeps the CR in the field (harmless for
// the numbers, and it keeps "1\r" from meaning debug).
// chrWhat names the line in the diagnostics mode's message; ptrRest, when given, receives what follows the
// first field (which the plugin passes over).
std::string ReadPositionalField(LineCursor& lines, const std::string& strInitPath, int intLineNumber,
                                const char* chrWhat, std::string* ptrRest = nullptr) {
    std::string_view strLine;
    if (!lines.Next(strLine)) {
        throw PlacedOutOfRange(Where(strInitPath, intLineNumber) + " is missing", strInitPath, intLineNumber,
                               std::string("line ") + std::to_string(intLineNumber) + ", the " + chrWhat +
                                   ", is missing: Init.tvo starts with five lines, the debug flag and the "
                                   "north, south, east and west bounds");
    }
    std::vector<std::string_view> vctFields;
    SplitFields(strLine, ',', vctFields);
    if (vctFields.empty()) {
        ThrowOutOfRange(strInitPath, intLineNumber, "has no value", " ");
    }
    if (ptrRest != nullptr) {
        const std::size_t ulComma = strLine.find(',', strLine.find(vctFields[0]) + vctFields[0].size());
        *ptrRest =
            ulComma == std::string_view::npos ? std::string() : std::string(strLine.substr(ulComma + 1));
    }
    return std::string(vctFields[0]);
}

// A bound line holds one number; what follows a comma is passed over, "47,5" reading as 47.
void CheckBoundRest(const std::string& strInitPath, int intLineNumber, const char* chrWhat,
                    const std::string& strField, const std::string& strRest, DiagnosticSink& sink) {
    std::string_view strShown = CutAtLineEnd(strRest);
    if (strShown.empty()) {
        return;
    }
    const bool bDigits = strShown.find_first_not_of("0123456789") == std::string_view::npos &&
                         strField.find_first_not_of("+-0123456789") == std::string::npos;
    if (bDigits) {
        sink.Error(strInitPath, intLineNumber,
                   std::string("the ") + chrWhat + " " + QuoteField(strField + "," + std::string(strShown)) +
                       " reads as " + strField + ": comma used as decimal point? Write " + strField + "." +
                       std::string(strShown));
        return;
    }
    sink.Warning(strInitPath, intLineNumber,
                 std::string("the ") + chrWhat + " line goes on after a comma; " +
                     QuoteField(std::string(strShown)) + " is ignored");
}

// The standard conversions only say "stod" or "stoi"; an author needs the file,
// the line and the text.
double ReadBound(const std::string& strField, const std::string& strInitPath, int intLineNumber,
                 const char* strWhat) {
    try {
        return StrToDouble(strField);
    } catch (const std::invalid_argument&) {
        ThrowInvalid(strInitPath, intLineNumber,
                     std::string("the ") + strWhat + " " + QuoteField(strField) + " is not a number");
    } catch (const std::out_of_range&) {
        ThrowOutOfRange(strInitPath, intLineNumber,
                        std::string("the ") + strWhat + " " + QuoteField(strField) + " is out of range");
    }
}

int ReadPrimeTime(const std::string& strField, const std::string& strInitPath, int intLineNumber) {
    try {
        return StrToInt(strField);
    } catch (const std::invalid_argument&) {
        ThrowInvalid(strInitPath, intLineNumber,
                     "the priming time " + QuoteField(strField) + " is not a whole number of seconds");
    } catch (const std::out_of_range&) {
        ThrowOutOfRange(strInitPath, intLineNumber,
                        "the priming time " + QuoteField(strField) + " is out of range");
    }
}

// MINVER: the version times 100 in single precision, truncated. Compared as a
// float so that a huge or not-a-number value never reaches an int conversion;
// such a value does not meet the check.
bool MinimumVersionMet(const std::string& strField, const std::string& strInitPath, int intLineNumber) {
    float fltVersion = 0.0f;
    try {
        fltVersion = StrToFloat(strField);
    } catch (const std::invalid_argument&) {
        ThrowInvalid(strInitPath, intLineNumber,
                     "the minimum version " + QuoteField(strField) + " is not a number");
    } catch (const std::out_of_range&) {
        ThrowOutOfRange(strInitPath, intLineNumber,
                        "the minimum version " + QuoteField(strField) + " is out of range");
    }
    const float fltHundredths = fltVersion * 100.0f;
    return fltHundredths < static_cast<float>(kPluginVersionHundredths + 1);
}

// AVOID,TRUE or AVOID,FALSE, and AVOID,TRUE,METRES with the clearance kept from the aircraft's outline. A
// line the plugin cannot use is named in the log and left out: the package loads as if it were not there.
// Returns false for such a line, with the reason in *strWhy.
bool ReadAvoidLine(const std::vector<std::string>& vctFields, int* intAvoid, float* fltClearance,
                   std::string* strWhy) {
    const std::string& strValue = vctFields[1];
    if (strValue != "TRUE" && strValue != "FALSE") {
        *strWhy = "AVOID takes TRUE or FALSE, found " + QuoteField(strValue);
        return false;
    }
    float fltMetres = *fltClearance;
    if (vctFields.size() == 3) {
        std::size_t ulUsed = 0;
        double dblMetres = -1.0;
        try {
            dblMetres = StrToDouble(vctFields[2], &ulUsed);
        } catch (const std::exception&) {
            ulUsed = 0;
        }
        if (ulUsed != vctFields[2].size() || !(dblMetres >= 0.0 && dblMetres <= kMaxAvoidClearance)) {
            *strWhy = "AVOID: the clearance " + QuoteField(vctFields[2]) + " is not a distance from 0 to " +
                      std::to_string(static_cast<int>(kMaxAvoidClearance)) + " metres";
            return false;
        }
        fltMetres = static_cast<float>(dblMetres);
    }
    *intAvoid = strValue == "TRUE" ? 1 : 0;
    *fltClearance = fltMetres;
    return true;
}

// The folder without the simulator's root folder in front, for messages;
// unchanged when it lies elsewhere (a linked package), rather than losing
// characters of a path that merely contains the root's text.
std::string DisplayName(const std::string& strFolder) {
    // The root must match from the first character. With root "/sim/", the folder "/sim/Custom
    // Scenery/A/" is shown as "Custom Scenery/A/".
    if (!PREF_strXPPath.empty() && strFolder.compare(0, PREF_strXPPath.size(), PREF_strXPPath) == 0) {
        return strFolder.substr(PREF_strXPPath.size());
    }
    return strFolder;
}

// An option line that the plugin passes over in silence. Lines starting with '#' are taken as comments.
void CheckIgnoredOption(const std::string& strInitPath, int intLineNumber,
                        const std::vector<std::string>& vctFields, DiagnosticSink& sink) {
    const std::string& strKey = vctFields[0];
    if (strKey[0] == '#') {
        return;
    }
    if (strKey == "AVOID") {
        sink.Error(
            strInitPath, intLineNumber,
            "AVOID: takes 2 or 3 fields (AVOID,TRUE or AVOID,FALSE, then the clearance in metres), found " +
                std::to_string(vctFields.size()) + "; the line is ignored");
        return;
    }
    if (strKey == "PRIMETIME" || strKey == "ACTIVEDREF" || strKey == "MINVER" || strKey == "GIVEWAY") {
        sink.Error(strInitPath, intLineNumber,
                   strKey + ": takes 2 fields (the keyword included), found " +
                       std::to_string(vctFields.size()) + "; the line is ignored");
        return;
    }
    sink.Error(strInitPath, intLineNumber, "unknown option " + QuoteField(strKey) + "; the line is ignored");
}

}  // namespace

SceneryPackage::SceneryPackage(std::string strFolder, std::string strSubPath, bool bDebugIn,
                               DiagnosticSink* ptrSink)
    : bDebug(bDebugIn) {
    const std::string strFiles = strFolder + strSubPath;
    const std::string strInitPath = strFiles + "Init.tvo";
    const std::string strObjectsPath = strFiles + "Objects.tvo";
    const std::string strDatarefsPath = strFiles + "Datarefs.tvo";
    const std::string strPclPath = strFiles + "PCL.tvo";
    strPath = strFolder;
    strSubFolder = strSubPath;
    strName = ShownPath(DisplayName(strFolder));

    int intPrimeTime = 0;
    if (fs::exists(PathFromUtf8(strInitPath)) && !ReadInitFile(strInitPath, intPrimeTime, ptrSink)) {
        bLoadable = false;
        return;
    }

    objPackage.Init(strPath, strName, strActiveDref, intPrimeTime);
    const double dblCentreLat = (dblNorth + dblSouth) / 2.0;
    const double dblCentreLon = (dblEast + dblWest) / 2.0;
    objPackage.dblOriginLat = dblCentreLat;
    objPackage.dblOriginLon = dblCentreLon;

    if (fs::exists(PathFromUtf8(strObjectsPath))) {
        objPackage.Load(PathFromUtf8(strObjectsPath), bDebug, ptrSink);
    }
    if (fs::exists(PathFromUtf8(strDatarefsPath))) {
        drefPackage.Load(PathFromUtf8(strDatarefsPath), bDebug, ptrSink);
    }
    if (fs::exists(PathFromUtf8(strPclPath))) {
        pcl.Load(PathFromUtf8(strPclPath), dblCentreLat, dblCentreLon, bDebug, ptrSink);
    }
}

SceneryPackage SceneryPackage::FromTexts(std::string_view strInit, const std::string& strInitName,
                                         std::string_view strObjects, const std::string& strObjectsName,
                                         DiagnosticSink& sink) {
    SceneryPackage package;
    int intPrimeTime = 0;
    package.ReadInitText(strInit, strInitName, intPrimeTime, &sink);
    package.objPackage.Init("", "", package.strActiveDref, intPrimeTime);
    package.objPackage.dblOriginLat = (package.dblNorth + package.dblSouth) / 2.0;
    package.objPackage.dblOriginLon = (package.dblEast + package.dblWest) / 2.0;
    package.objPackage.LoadFromText(strObjects, strObjectsName, false, &sink);
    return package;
}

bool SceneryPackage::ReadInitFile(const std::string& strInitPath, int& intPrimeTime,
                                  DiagnosticSink* ptrSink) {
    const TextFile file = ReadTextFile(PathFromUtf8(strInitPath));
    if (!file.bOpened || file.bReadFailed) {
        const std::string strWhy = file.strError.empty() ? "it is gone" : file.strError;
        if (ptrSink == nullptr) {
            throw std::out_of_range(strInitPath + " cannot be read: " + strWhy);
        }
        ptrSink->Error(strInitPath, 0, "the file cannot be read: " + strWhy);
        return true;
    }
    return ReadInitText(file.strText, strInitPath, intPrimeTime, ptrSink);
}

bool SceneryPackage::ReadInitText(std::string_view strText, const std::string& strInitPath, int& intPrimeTime,
                                  DiagnosticSink* ptrSink) {
    LineCursor lines(strText);
    if (ptrSink == nullptr) {
        return ReadInitLines(lines, strInitPath, intPrimeTime, nullptr);
    }
    // Diagnostics mode: a positional line that cannot be read ends the file's reading (the lines after it
    // cannot be placed); the bounds read so far stay.
    try {
        return ReadInitLines(lines, strInitPath, intPrimeTime, ptrSink);
    } catch (const PlacedError& error) {
        ptrSink->Report(error.AsDiagnostic());
        return true;
    }
}

bool SceneryPackage::ReadInitLines(LineCursor& lines, const std::string& strInitPath, int& intPrimeTime,
                                   DiagnosticSink* ptrSink) {
    const std::string strFlag = ReadPositionalField(lines, strInitPath, 1, "debug flag");
    if (strFlag == "1") {
        bDebug = true;
    } else if (strFlag == "1\r" && ptrSink != nullptr) {
        // The guide's trap: a Windows editor's line ends keep the flag from meaning what it says.
        ptrSink->Warning(strInitPath, 1,
                         "the debug flag " + QuoteField(strFlag) +
                             " does not switch debug on: the file has CR LF line ends, and the first five "
                             "lines keep the carriage return; save Init.tvo with LF line ends, or set "
                             "DEBUG,TRUE in Prefs.tvo");
    }
    if (bDebug) {
        Logger.Info("Tarvelo: Debug flag set for package " + ShownPath(strInitPath));
    }

    struct Bound {
        double* ptrValue;
        const char* strLabel;
        const char* strWhat;
    };
    const Bound bounds[] = {{&dblNorth, " North Bound: ", "north bound"},
                            {&dblSouth, " South Bound: ", "south bound"},
                            {&dblEast, " East Bound: ", "east bound"},
                            {&dblWest, " West Bound: ", "west bound"}};
    int intLineNumber = 2;
    for (const Bound& bound : bounds) {
        std::string strRest;
        const std::string strField = ReadPositionalField(lines, strInitPath, intLineNumber, bound.strWhat,
                                                         ptrSink ? &strRest : nullptr);
        if (bDebug) {
            Logger.Info(bound.strLabel + strField + (bound.ptrValue == &dblWest ? "\n" : ""));
        }
        *bound.ptrValue = ReadBound(strField, strInitPath, intLineNumber, bound.strWhat);
        if (ptrSink != nullptr) {
            CheckBoundRest(strInitPath, intLineNumber, bound.strWhat, strField, strRest, *ptrSink);
        }
        ++intLineNumber;
    }

    // The plugin tells bounds that leave no area in its log too: such a package loads and never activates.
    LogWarningSink logWarnings;
    CheckBounds(strInitPath, ptrSink != nullptr ? *ptrSink : logWarnings);
    std::string_view strLine;
    FieldBuffer fields;
    IgnoredLines ignored;  // for the plugin's log
    while (lines.Next(strLine)) {
        const std::vector<std::string>& vctFields = fields.Split(CutAtLineEnd(strLine), ',');
        if (ptrSink == nullptr) {
            if (!ReadOptionLine(strInitPath, vctFields, intLineNumber, intPrimeTime, nullptr, &ignored)) {
                return false;
            }
        } else {
            try {
                ReadOptionLine(strInitPath, vctFields, intLineNumber, intPrimeTime, ptrSink);
            } catch (const PlacedError& error) {
                ptrSink->Report(error.AsDiagnostic());
            }
        }
        ++intLineNumber;
    }
    ignored.Report(strInitPath);
    return true;
}

// Bounds that leave no area: the package would never activate.
void SceneryPackage::CheckBounds(const std::string& strInitPath, DiagnosticSink& sink) const {
    // The negated form also catches equal bounds and NaN, for which a plain "north <= south" would
    // miss the NaN case.
    if (!(dblNorth > dblSouth)) {
        sink.Error(strInitPath, 2,
                   "the north bound " + std::to_string(dblNorth) + " is not above the south bound " +
                       std::to_string(dblSouth) + " (line 3); the package never activates");
    }
    if (!(dblEast > dblWest)) {
        sink.Error(strInitPath, 4,
                   "the east bound " + std::to_string(dblEast) + " is not east of the west bound " +
                       std::to_string(dblWest) + " (line 5); the package never activates");
    }
}

bool SceneryPackage::ReadOptionLine(const std::string& strInitPath, const std::vector<std::string>& vctFields,
                                    int intLineNumber, int& intPrimeTime, DiagnosticSink* ptrSink,
                                    IgnoredLines* ptrIgnored) {
    if (vctFields.empty()) {
        return true;
    }
    const std::string& strKey = vctFields[0];
    const bool bTwoFields = vctFields.size() == 2;
    if (strKey[0] >= '0' && strKey[0] <= '9') {
        if (bDebug) {
            Logger.Info(" Objects have a priming time of " + strKey + " seconds.\n");
        }
        intPrimeTime = ReadPrimeTime(strKey, strInitPath, intLineNumber);
    } else if (strKey == "PRIMETIME" && bTwoFields) {
        if (bDebug) {
            Logger.Info(" Objects have a priming time of " + vctFields[1] + " seconds.\n");
        }
        intPrimeTime = ReadPrimeTime(vctFields[1], strInitPath, intLineNumber);
    } else if (strKey == "ACTIVEDREF" && bTwoFields) {
        if (bDebug) {
            Logger.Info(" Package has an active dref of " + vctFields[1] + ".\n");
        }
        if (IsSimulatorOwnedName(vctFields[1])) {
            const std::string strMessage = SimulatorOwnedNameMessage("ACTIVEDREF", vctFields[1]);
            if (ptrSink != nullptr) {
                ptrSink->Error(strInitPath, intLineNumber, strMessage);
            } else {
                Logger.Error(PlaceText(strInitPath, intLineNumber, strMessage));
            }
            return true;
        }
        strActiveDref = vctFields[1];
        RegisterDataref(strActiveDref);
    } else if (strKey == "MINVER" && bTwoFields) {
        const std::string& strVersion = vctFields[1];
        if (!MinimumVersionMet(strVersion, strInitPath, intLineNumber)) {
            if (ptrSink != nullptr) {
                ptrSink->Error(strInitPath, intLineNumber,
                               "MINVER: the package needs Tarvelo " + strVersion + ", above this version (" +
                                   kTarveloVersion + "); the plugin does not load it");
            }
            Logger.Warning("Minimum version not met for package " + ShownPath(strInitPath) +
                           ". Minimum version is " + strVersion + ". Current version is " +
                           kPluginVersionText + ". Package will not be loaded.\n");
            return false;
        }
        if (bDebug) {
            Logger.Info("Tarvelo: Minimum version met for package " + ShownPath(strInitPath) +
                        ". Minimum version is " + strVersion + ". Current version is " + kPluginVersionText +
                        ".\n");
        }
    } else if (strKey == "AVOID" && (bTwoFields || vctFields.size() == 3)) {
        ApplyAvoidLine(strInitPath, vctFields, intLineNumber, ptrSink);
    } else if (strKey == "GIVEWAY" && bTwoFields) {
        ApplyGiveWayLine(strInitPath, vctFields[1], intLineNumber, ptrSink);
    } else if (ptrSink != nullptr) {
        CheckIgnoredOption(strInitPath, intLineNumber, vctFields, *ptrSink);
    } else if (ptrIgnored != nullptr && strKey[0] != '#') {
        ptrIgnored->Add(intLineNumber);
    }
    return true;
}

void SceneryPackage::ApplyAvoidLine(const std::string& strInitPath, const std::vector<std::string>& vctFields,
                                    int intLineNumber, DiagnosticSink* ptrSink) {
    std::string strWhy;
    if (!ReadAvoidLine(vctFields, &objPackage.intAvoid, &objPackage.fltAvoidClearance, &strWhy)) {
        if (ptrSink != nullptr) {
            ptrSink->Error(strInitPath, intLineNumber, strWhy + "; the line is ignored");
        } else {
            Logger.Warning(PlaceText(strInitPath, intLineNumber, strWhy + "; the line is ignored"));
        }
        return;
    }
    if (bDebug) {
        Logger.Info(objPackage.intAvoid == 1 ? " Traffic stops for the user's aircraft.\n"
                                             : " Traffic does not stop for the user's aircraft.\n");
    }
}

void SceneryPackage::ApplyGiveWayLine(const std::string& strInitPath, const std::string& strValue,
                                      int intLineNumber, DiagnosticSink* ptrSink) {
    if (strValue != "TRUE" && strValue != "FALSE") {
        const std::string strWhy =
            "GIVEWAY takes TRUE or FALSE, found " + QuoteField(strValue) + "; the line is ignored";
        if (ptrSink != nullptr) {
            ptrSink->Error(strInitPath, intLineNumber, strWhy);
        } else {
            Logger.Warning(PlaceText(strInitPath, intLineNumber, strWhy));
        }
        return;
    }
    objPackage.intGiveWay = strValue == "TRUE" ? 1 : 0;
    if (bDebug) {
        Logger.Info(objPackage.intGiveWay == 1 ? " Routes give way to each other at crossings.\n"
                                               : " Routes do not give way to each other.\n");
    }
}

void SceneryPackage::TryActivate(bool bForce) {
    if (bForce) {
        ForceDeactivate();
        return;
    }
    double dblLat = 0.0;
    double dblLon = 0.0;
    ReadAircraftPosition(&dblLat, &dblLon);
    TryActivateAt(dblLat, dblLon);
}

void SceneryPackage::ReadAircraftPosition(double* dblLat, double* dblLon) {
    static const Operand opLatitude("sim/flightmodel/position/latitude", Operand::As::Name);
    static const Operand opLongitude("sim/flightmodel/position/longitude", Operand::As::Name);
    *dblLat = opLatitude.Read();
    *dblLon = opLongitude.Read();
}

void SceneryPackage::TryActivateAt(double dblLat, double dblLon) {
    // Strict comparisons: a position on a bound, or anything not a number, is
    // outside.
    const bool bInBox = dblNorth > dblLat && dblLat > dblSouth && dblEast > dblLon && dblLon > dblWest;
    if (bInBox && !bActive) {
        Activate();
        return;
    }
    if (!bInBox && bActive) {
        Deactivate();
        return;
    }
    // The lighting is switched only in a call that left the objects alone.
    const bool bInLightBox = dblNorth + 1.0 > dblLat && dblLat > dblSouth - 1.0 && dblEast + 1.0 > dblLon &&
                             dblLon > dblWest - 1.0;
    if (bInLightBox && !bPclActive) {
        pcl.Activate();
        bPclActive = true;
    } else if (!bInLightBox && bPclActive) {
        pcl.Deactivate();
        bPclActive = false;
    }
}

void SceneryPackage::Activate() {
    Logger.Info("In range of package " + strName + " activating...");
    objPackage.Activate();
    drefPackage.Activate();
    if (!strActiveDref.empty()) {
        SetDatarefValue(strActiveDref, 1.0);
    }
    // Set last: if one of the calls above throws, the package still counts as inactive and the
    // next call inside the box tries again.
    bActive = true;
    Logger.Info("Finished activating.");
}

// Leaves the lighting alone, because its larger box may still contain the position; TryActivate
// switches it separately.
void SceneryPackage::Deactivate() {
    Logger.Info("No longer in range of package " + strName + " deactivating...");
    objPackage.Deactivate();
    drefPackage.Deactivate();
    if (!strActiveDref.empty()) {
        SetDatarefValue(strActiveDref, 0.0);
    }
    bActive = false;
    Logger.Info("Finished deactivating.");
}

// Runs without looking at either flag, so the parts are told to deactivate even when they were not
// active, and the active dataref is written to 0.0 regardless. Clearing both flags lets a later
// unforced TryActivate switch everything on again from the position.
void SceneryPackage::ForceDeactivate() {
    Logger.Info("Deactivating. Deactivating package " + strName + "...");
    objPackage.Deactivate();
    drefPackage.Deactivate();
    pcl.Deactivate();
    bPclActive = false;
    if (!strActiveDref.empty()) {
        SetDatarefValue(strActiveDref, 0.0);
    }
    bActive = false;
    Logger.Info("Finished deactivating.");
}
