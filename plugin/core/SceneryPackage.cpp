#include "core/SceneryPackage.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/PluginInfo.h"
#include "core/PluginPrefs.h"
#include "datarefs/DatarefRegistry.h"

namespace fs = std::filesystem;

namespace {

// Kept as strings: read every frame, a name must not be copied into a new string each time.
const std::string kLatitudeDref = "sim/flightmodel/position/latitude";
const std::string kLongitudeDref = "sim/flightmodel/position/longitude";

std::string Where(const std::string& strInitPath, int intLineNumber) {
    return strInitPath + ": line " + std::to_string(intLineNumber);
}

// The first field of one of the five positional lines. These lines are not cut
// at a carriage return, so a CR LF file keeps the CR in the field (harmless for
// the numbers, and it keeps "1\r" from meaning debug).
std::string ReadPositionalField(std::istream& in, const std::string& strInitPath, int intLineNumber) {
    std::string strLine;
    if (!std::getline(in, strLine)) {
        throw std::out_of_range(Where(strInitPath, intLineNumber) + " is missing");
    }
    std::vector<std::string> vctFields = TokenizeString(strLine, {','});
    if (vctFields.empty()) {
        throw std::out_of_range(Where(strInitPath, intLineNumber) + " has no value");
    }
    return vctFields[0];
}

// The standard conversions only say "stod" or "stoi"; an author needs the file,
// the line and the text.
double ReadBound(const std::string& strField, const std::string& strInitPath, int intLineNumber,
                 const char* strWhat) {
    try {
        return StrToDouble(strField);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(Where(strInitPath, intLineNumber) + ": the " + strWhat + " '" + strField +
                                    "' is not a number");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(Where(strInitPath, intLineNumber) + ": the " + strWhat + " '" + strField +
                                "' is out of range");
    }
}

int ReadPrimeTime(const std::string& strField, const std::string& strInitPath, int intLineNumber) {
    try {
        return StrToInt(strField);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(Where(strInitPath, intLineNumber) + ": the priming time '" + strField +
                                    "' is not a whole number of seconds");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(Where(strInitPath, intLineNumber) + ": the priming time '" + strField +
                                "' is out of range");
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
        throw std::invalid_argument(Where(strInitPath, intLineNumber) + ": the minimum version '" + strField +
                                    "' is not a number");
    } catch (const std::out_of_range&) {
        throw std::out_of_range(Where(strInitPath, intLineNumber) + ": the minimum version '" + strField +
                                "' is out of range");
    }
    const float fltHundredths = fltVersion * 100.0f;
    return fltHundredths < static_cast<float>(kPluginVersionHundredths + 1);
}

// The folder without the simulator's root folder in front, for messages;
// unchanged when it lies elsewhere (a linked package), rather than losing
// characters of a path that merely contains the root's text.
std::string DisplayName(const std::string& strFolder) {
    if (!PREF_strXPPath.empty() && strFolder.compare(0, PREF_strXPPath.size(), PREF_strXPPath) == 0) {
        return strFolder.substr(PREF_strXPPath.size());
    }
    return strFolder;
}

}  // namespace

SceneryPackage::SceneryPackage(std::string strFolder, std::string strSubPath, bool bDebugIn)
    : bDebug(bDebugIn) {
    const std::string strFiles = strFolder + strSubPath;
    const std::string strInitPath = strFiles + "Init.tvo";
    const std::string strObjectsPath = strFiles + "Objects.tvo";
    const std::string strDatarefsPath = strFiles + "Datarefs.tvo";
    const std::string strPclPath = strFiles + "PCL.tvo";
    strPath = strFolder;
    strName = DisplayName(strFolder);

    int intPrimeTime = 0;
    if (fs::exists(PathFromUtf8(strInitPath)) && !ReadInitFile(strInitPath, intPrimeTime)) {
        bLoadable = false;
        return;
    }

    objPackage.Init(strPath, strName, strActiveDref, intPrimeTime);
    const double dblCentreLat = (dblNorth + dblSouth) / 2.0;
    const double dblCentreLon = (dblEast + dblWest) / 2.0;
    objPackage.dblOriginLat = dblCentreLat;
    objPackage.dblOriginLon = dblCentreLon;

    if (fs::exists(PathFromUtf8(strObjectsPath))) {
        objPackage.Load(PathFromUtf8(strObjectsPath), bDebug);
    }
    if (fs::exists(PathFromUtf8(strDatarefsPath))) {
        drefPackage.Load(PathFromUtf8(strDatarefsPath), bDebug);
    }
    if (fs::exists(PathFromUtf8(strPclPath))) {
        pcl.Load(PathFromUtf8(strPclPath), dblCentreLat, dblCentreLon, bDebug);
    }
}

bool SceneryPackage::ReadInitFile(const std::string& strInitPath, int& intPrimeTime) {
    std::ifstream in(PathFromUtf8(strInitPath), std::ios::binary);
    if (!in.is_open()) {
        throw std::out_of_range(strInitPath + " cannot be read");
    }

    if (ReadPositionalField(in, strInitPath, 1) == "1") {
        bDebug = true;
    }
    if (bDebug) {
        Logger.Info("Tarvelo: Debug flag set for package " + strInitPath);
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
        const std::string strField = ReadPositionalField(in, strInitPath, intLineNumber);
        if (bDebug) {
            Logger.Info(bound.strLabel + strField + (bound.ptrValue == &dblWest ? "\n" : ""));
        }
        *bound.ptrValue = ReadBound(strField, strInitPath, intLineNumber, bound.strWhat);
        ++intLineNumber;
    }

    std::string strLine;
    while (std::getline(in, strLine)) {
        if (!ReadOptionLine(strInitPath, strLine, intLineNumber, intPrimeTime)) {
            return false;
        }
        ++intLineNumber;
    }
    return true;
}

bool SceneryPackage::ReadOptionLine(const std::string& strInitPath, const std::string& strLine,
                                    int intLineNumber, int& intPrimeTime) {
    const std::vector<std::string> vctFields = TokenizeString(CutAtLineEnd(strLine), {','});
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
        strActiveDref = vctFields[1];
        RegisterDataref(strActiveDref);
    } else if (strKey == "MINVER" && bTwoFields) {
        const std::string& strVersion = vctFields[1];
        if (!MinimumVersionMet(strVersion, strInitPath, intLineNumber)) {
            Logger.Warning("Minimum version not met for package " + strInitPath + ". Minimum version is " +
                           strVersion + ". Current version is " + kPluginVersionText +
                           ". Package will not be loaded.\n");
            return false;
        }
        if (bDebug) {
            Logger.Info("Tarvelo: Minimum version met for package " + strInitPath + ". Minimum version is " +
                        strVersion + ". Current version is " + kPluginVersionText + ".\n");
        }
    }
    return true;
}

void SceneryPackage::TryActivate(bool bForce) {
    if (bForce) {
        ForceDeactivate();
        return;
    }
    const double dblLat = GetDatarefValue(kLatitudeDref);
    const double dblLon = GetDatarefValue(kLongitudeDref);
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
    bActive = true;
    Logger.Info("Finished activating.");
}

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
