#include "core/PluginPrefs.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/FieldBuffer.h"
#include "common/Logging.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/ReadDiagnostics.h"
#include "core/XPLMInterface.h"

bool PREF_bUseSimTime = false;
bool PREF_bPersistentCache = false;
bool PREF_bDebug = false;
bool PREF_bReload = false;
bool PREF_bAvoid = false;
char PREF_chrDirSep = '/';
std::string PREF_strXPPath;
std::string PREF_strCSPath;

namespace {

void ApplyPrefLine(const std::vector<std::string>& vctFields, const std::string& strFile, int intLine,
                   DiagnosticSink* ptrSink) {
    if (vctFields.size() < 2) {
        if (ptrSink != nullptr && !vctFields.empty()) {
            ptrSink->Warning(strFile, intLine, "a setting takes KEY,VALUE; the line is ignored");
        }
        return;
    }
    const std::string& strKey = vctFields[0];
    const std::string& strValue = vctFields[1];
    if (strKey == "TIMEMODE") {
        PREF_bUseSimTime = strValue == "SIM";
        Logger.Info(PREF_bUseSimTime ? "Using sim time." : "Using real time.");
    } else if (strKey == "PRESISTENT_CACHE") {
        PREF_bPersistentCache = strValue == "TRUE";
        Logger.Info(PREF_bPersistentCache ? "Using persistent object cache" : "Using temporary object cache");
    } else if (strKey == "RELOAD") {
        PREF_bReload = strValue == "TRUE";
        Logger.Info(PREF_bReload ? "Reload on change active" : "Reload on change inactive");
    } else if (strKey == "AVOID") {
        PREF_bAvoid = strValue == "TRUE";
        Logger.Info(PREF_bAvoid ? "Traffic stops for the user's aircraft"
                                : "Traffic does not stop for the user's aircraft");
    } else if (strKey == "DEBUG") {
        PREF_bDebug = strValue == "TRUE";
        Logger.Info(PREF_bDebug ? "Debug mode active" : "Debug mode inactive");
    } else if (ptrSink != nullptr) {
        ptrSink->Warning(
            strFile, intLine,
            "unknown setting " + QuoteField(strKey) +
                " (TIMEMODE, PRESISTENT_CACHE, DEBUG, RELOAD and AVOID are read); the line is ignored");
    }
}

void ReadPrefsFile(const std::string& strPath) {
    std::error_code error;
    if (!std::filesystem::exists(PathFromUtf8(strPath), error)) {
        return;
    }
    Logger.Info("Found preference file, reading...");
    Logger.Verbose("Pref file at " + strPath);
    const TextFile file = ReadTextFile(PathFromUtf8(strPath));
    Logger.Verbose("Opened pref file");
    if (!file.strError.empty()) {
        // The file is there but cannot be read (permissions, a folder, a FIFO): say so, and why.
        throw std::runtime_error(strPath + " cannot be read: " + file.strError);
    }
    ReadPrefsText(file.strText, strPath);
}

}  // namespace

void ReadPrefsText(std::string_view strText, const std::string& strFile, DiagnosticSink* ptrSink) {
    LineCursor lines(strText);
    std::string_view strLine;
    FieldBuffer fields;
    while (lines.Next(strLine)) {
        // Files written on Windows end their lines with CR LF; the CR belongs to the line end, not the value.
        if (!strLine.empty() && strLine.back() == '\r') {
            // Left in place, the CR would make the value of RELOAD,TRUE differ from TRUE and
            // switch the setting off.
            strLine.remove_suffix(1);
        }
        ApplyPrefLine(fields.Split(strLine, ','), strFile, lines.LineNumber(), ptrSink);
    }
}

void InitPluginPrefs() {
    PREF_bUseSimTime = false;
    PREF_bDebug = false;
    PREF_bReload = false;
    PREF_bAvoid = false;

    // Native paths (UTF-8, '/') on every platform, asked for before the first path. The legacy ones are
    // HFS paths on the Mac and, on Windows, text in the ANSI code page, which cannot name a folder such as
    // "C:\Users\Ольга\" and which the file functions here, reading UTF-8, would misread anyway.
    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
    const char* chrSeparator = XPLMGetDirectorySeparator();
    PREF_chrDirSep = chrSeparator != nullptr && chrSeparator[0] != '\0' ? chrSeparator[0] : '/';

    std::array<char, 1024> chrRoot{};
    XPLMGetSystemPath(chrRoot.data());
    chrRoot.back() = '\0';
    PREF_strXPPath = chrRoot.data();
    PREF_strCSPath = PREF_strXPPath + "Custom Scenery";

    const std::string strSep(1, PREF_chrDirSep);
    const std::string strPrefsPath =
        PREF_strXPPath + "Resources" + strSep + "plugins" + strSep + "Tarvelo" + strSep + "Prefs.tvo";
    try {
        ReadPrefsFile(strPrefsPath);
    } catch (const std::exception& error) {
        Logger.Warning(std::string("Error trying to read TVO Prefs: ") + error.what());
    } catch (...) {
        Logger.Warning("Unknown error trying to read TVO Prefs");
    }
}
