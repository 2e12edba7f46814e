#include "pcl/PCL.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "anim/Geometry.h"
#include "common/FieldBuffer.h"
#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/CallbackGuard.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"

namespace {

// A press of either command counts as a click, and Activate gives up unless both are found.
const char* const kAtcPtt = "sim/operation/contact_atc_ptt";
const char* const kTvoPtt = "tvo/ptt_for_lights";

// Names read on every press, built once so a press allocates nothing for them.
const std::string& Com1Name() {
    static const std::string kName = "sim/cockpit2/radios/actuators/com1_frequency_hz";
    return kName;
}
const std::string& LatName() {
    static const std::string kName = "sim/flightmodel/position/latitude";
    return kName;
}
const std::string& LonName() {
    static const std::string kName = "sim/flightmodel/position/longitude";
    return kName;
}
const std::string& TimeName() {
    static const std::string kName = "sim/time/total_running_time_sec";
    return kName;
}

// Applies one "KEY,value" line to the settings; false for an unknown key. Click counts and the window are
// read as unsigned, so the documented "never" (4294967295) is accepted; a negative count wraps around as
// it always has (-1 is "never").
bool ReadSetting(const LinePlace& place, const std::string& strValue, bool bDebug, PclSettings& settings) {
    const std::string_view strKey = place.strCommand;
    struct Entry {
        const char* chrKey;
        const char* chrLabel;
    };
    // The table decides which keys are known, and the chain of comparisons below stores their
    // values. A new key needs an entry here, a branch there and a place in the list of
    // CheckIgnoredLine.
    static const Entry entries[] = {
        {"FREQ", "PCL Freq: "},
        {"DREF", "PCL Dref: "},
        {"ONTIME", "PCL On Time: "},
        {"LOCLICKS", "PCL Lo CLicks: "},
        {"MEDCLICKS", "PCL Med CLicks: "},
        {"HICLICKS", "PCL Hi CLicks: "},
        {"CLICKTIME", "PCL Clicktime: "},
        {"RANGE", "PCL Range (meters): "},
        {"LAT", "PCL Lat: "},
        {"LON", "PCL Lon: "},
    };
    const Entry* entry = nullptr;
    for (const Entry& candidate : entries) {
        if (strKey == candidate.chrKey) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return false;
    }
    // Logged before the value is parsed, so the raw text is in the log even when parsing fails.
    if (bDebug) {
        Logger.Info(std::string(entry->chrLabel) + strValue);
    }
    if (strKey == "FREQ") {
        settings.intFrequency = ReadIntField(place, strValue, "frequency");
    } else if (strKey == "DREF") {
        settings.strLightDref = strValue;
    } else if (strKey == "ONTIME") {
        settings.intOnTime = ReadIntField(place, strValue, "on time in seconds");
    } else if (strKey == "LOCLICKS") {
        settings.ulLowClicks = ReadUnsignedField(place, strValue, "click count");
    } else if (strKey == "MEDCLICKS") {
        settings.ulMedClicks = ReadUnsignedField(place, strValue, "click count");
    } else if (strKey == "HICLICKS") {
        settings.ulHighClicks = ReadUnsignedField(place, strValue, "click count");
    } else if (strKey == "CLICKTIME") {
        settings.ulClickTime = ReadUnsignedField(place, strValue, "click window in seconds");
    } else if (strKey == "RANGE") {
        settings.dblRange = ReadDoubleField(place, strValue, "range in metres");
    } else if (strKey == "LAT") {
        settings.dblLat = ReadDoubleField(place, strValue, "latitude");
    } else {
        // Only LON can get here, because unknown keys have already returned. A key added to the
        // table without its own branch would be stored as the longitude.
        settings.dblLon = ReadDoubleField(place, strValue, "longitude");
    }
    return true;
}

// A line that the plugin passes over in silence: a known key with another field count, or an unknown key.
// Empty lines and lines that start with '#' are taken as intended.
void CheckIgnoredLine(const LinePlace& place, const std::vector<std::string>& vctFields,
                      DiagnosticSink& sink) {
    // Index 0 of an empty string reads as the null character, so an empty first field passes this
    // test and is reported below as an unknown setting.
    if (vctFields.empty() || vctFields[0][0] == '#') {
        return;
    }
    static const char* const kKeys[] = {"FREQ",     "DREF",      "ONTIME", "LOCLICKS", "MEDCLICKS",
                                        "HICLICKS", "CLICKTIME", "RANGE",  "LAT",      "LON"};
    // A known key gets here only with a wrong field count, since ReadSetting accepts it whenever
    // there are two fields.
    for (const char* chrKey : kKeys) {
        if (vctFields[0] == chrKey) {
            sink.Error(place.strFile, place.intLine,
                       vctFields[0] + ": takes 2 fields (KEY,value), found " +
                           std::to_string(vctFields.size()) + "; the line is ignored");
            return;
        }
    }
    sink.Error(place.strFile, place.intLine,
               "unknown setting " + QuoteField(vctFields[0]) + "; the line is ignored");
}

// Settings that the plugin reads but that cannot work as written: a frequency in MHz, where the plugin
// compares the radio's value in 10 kHz units (122.80 MHz is 12280), and a light dataref that no one
// publishes (the lights then switch nothing).
void CheckSettingValue(const LinePlace& place, const std::vector<std::string>& vctFields,
                       DiagnosticSink& sink) {
    const std::string& strValue = vctFields[1];
    if (vctFields[0] == "FREQ") {
        double dblValue = 0.0;
        try {
            dblValue = StrToDouble(strValue);
        } catch (const std::exception&) {
            return;  // reported by the reader
        }
        if (strValue.find('.') != std::string::npos || (dblValue >= 118.0 && dblValue < 137.0)) {
            sink.Error(
                place.strFile, place.intLine,
                "FREQ: " + QuoteField(strValue) +
                    " looks like MHz; the frequency is compared in the radio's 10 kHz units (122.80 MHz "
                    "is 12280), so the lights never switch");
        }
    } else if (vctFields[0] == "ONTIME") {
        int intSeconds = 0;
        try {
            intSeconds = StrToInt(strValue);
        } catch (const std::exception&) {
            return;  // reported by the reader
        }
        if (intSeconds < 0) {
            sink.Error(place.strFile, place.intLine,
                       "ONTIME: the on time " + QuoteField(strValue) +
                           " is below 0 seconds; the lights go off again at the next second");
        }
    } else if (vctFields[0] == "DREF" && GetDref(strValue) == nullptr) {
        sink.Warning(
            place.strFile, place.intLine,
            "DREF: dataref " + QuoteField(strValue) +
                " is neither declared in this package's Datarefs.tvo nor one of the simulator's; the "
                "lights switch nothing unless another plugin publishes it");
    }
}

// The level that n clicks in the window ask for, or 0 for none.
int LevelFor(std::size_t ulClicks, const PclSettings& settings) {
    // The highest threshold is tested first, as a count that reaches it normally reaches the lower
    // ones too. With thresholds 3, 5 and 7, six clicks give level 2. A threshold of 4294967295 is
    // out of practical reach, which switches its level off.
    if (ulClicks >= settings.ulHighClicks) {
        return 3;
    }
    if (ulClicks >= settings.ulMedClicks) {
        return 2;
    }
    if (ulClicks >= settings.ulLowClicks) {
        return 1;
    }
    return 0;
}

// Handles one press. Presses on another frequency or out of range are dropped before they enter
// the click list, so they neither count nor remove old clicks.
void CountClick(PclListener& listener) {
    const PclSettings& settings = listener.settings;
    Logger.Verbose("PTT Callback called");
    // The dataref value is cut to a whole number and must equal FREQ exactly, so FREQ has to be
    // written in the dataref's own unit.
    const int intFrequency = TruncateToInt(ReadDatarefValue(GetDref(Com1Name())));
    if (intFrequency != settings.intFrequency) {
        Logger.Verbose("PTT freq wrong: " + std::to_string(intFrequency));
        return;
    }
    const double dblDistance =
        GetWorldDistance(ReadDatarefValue(GetDref(LatName())), ReadDatarefValue(GetDref(LonName())),
                         settings.dblLat, settings.dblLon);
    if (dblDistance > settings.dblRange) {
        Logger.Verbose("PTT out of range: " + FormatFixed(dblDistance, 6));
        return;
    }
    // Running time does not jump at midnight as a time of day would, so differences between clicks
    // stay meaningful.
    const double dblNow = ReadDatarefValue(GetDref(TimeName()));
    Logger.Verbose("PTT_time: " + FormatFixed(dblNow, 6));
    // New clicks go to the back, which keeps the oldest in front for the loop below. With a window
    // of 5 and clicks at 10 and 12, a press at 15.5 drops the one at 10 and leaves two.
    listener.dqClicks.push_back(dblNow);
    // A click exactly the window's length old still counts; the click just added always does.
    while (dblNow - static_cast<double>(settings.ulClickTime) > listener.dqClicks.front()) {
        Logger.Info("Removing click at time: " + FormatFixed(listener.dqClicks.front(), 6));
        listener.dqClicks.pop_front();
    }
    const std::size_t ulClicks = listener.dqClicks.size();
    Logger.Verbose("Clicks: " + std::to_string(ulClicks));
    const int intLevel = LevelFor(ulClicks, settings);
    // Too few clicks change nothing: lights that are already on keep their level and their running
    // counter.
    if (intLevel == 0) {
        return;
    }
    static const char* const kThresholds[] = {"", "LoClicks", "MedClicks", "HiClicks"};
    Logger.Verbose(std::string("Clicks >= ") + kThresholds[intLevel] + ", setting " + settings.strLightDref +
                   " to " + std::to_string(intLevel));
    // The click list is not cleared here, so further presses in the window can raise the level:
    // with thresholds 3, 5 and 7, the third press sets 1 and the fifth sets 2. Each press that
    // reaches a level also starts the on time afresh.
    listener.bLightsOn = true;
    listener.intOnCounter = 0;
    SetDatarefValue(settings.strLightDref, static_cast<double>(intLevel));
}

}  // namespace

PCL::~PCL() {
    Deactivate();
}

PclListener::PclListener(const PclSettings& settingsIn, XPLMCommandRef cmdAtc, XPLMCommandRef cmdTvo)
    : settings(settingsIn), cmdAtcPtt(cmdAtc), cmdTvoPtt(cmdTvo) {}

// The handlers hold this object's address, so they must not outlive it. After Deactivate this call
// does nothing, because the flag is already cleared.
PclListener::~PclListener() {
    UnregisterHandlers();
}

// The 1 asks X-Plane to call the handler before its own handling of the command. Unregistering has
// to pass the same command, callback, phase flag and pointer, or the handler is not found.
void PclListener::RegisterHandlers() {
    XPLMRegisterCommandHandler(cmdAtcPtt, PCLCommandCallback, 1, this);
    XPLMRegisterCommandHandler(cmdTvoPtt, PCLCommandCallback, 1, this);
    bHandlersRegistered = true;
}

void PclListener::UnregisterHandlers() {
    if (!bHandlersRegistered) {
        return;
    }
    XPLMUnregisterCommandHandler(cmdAtcPtt, PCLCommandCallback, 1, this);
    XPLMUnregisterCommandHandler(cmdTvoPtt, PCLCommandCallback, 1, this);
    bHandlersRegistered = false;
}

void PCL::Load(std::filesystem::path pathFile, double dblDefaultLat, double dblDefaultLon, bool bDebug,
               DiagnosticSink* ptrSink) {
    std::error_code error;
    if (!std::filesystem::exists(pathFile, error)) {
        return;
    }
    const TextFile file = ReadTextFile(pathFile);
    ReportUnreadableFile(file, Utf8FromPath(pathFile), ptrSink);
    LoadFromText(file.strText, Utf8FromPath(pathFile), dblDefaultLat, dblDefaultLon, bDebug, ptrSink);
}

void PCL::LoadFromText(std::string_view strText, const std::string& strFileName, double dblDefaultLat,
                       double dblDefaultLon, bool bDebug, DiagnosticSink* ptrSink) {
    PclSettings read;
    read.intOnTime = 900;
    read.ulLowClicks = 7;
    read.ulMedClicks = 4294967295u;
    read.ulHighClicks = 4294967295u;
    read.ulClickTime = 5;
    read.dblRange = 8046.0;
    read.dblLat = dblDefaultLat;
    read.dblLon = dblDefaultLon;

    LineCursor lines(strText);
    std::string_view strRawLine;
    FieldBuffer fields;
    IgnoredLines ignored;  // for the plugin's log
    while (lines.Next(strRawLine)) {
        const std::vector<std::string>& vctFields = fields.Split(CutAtLineEnd(strRawLine), ',');
        const LinePlace place{strFileName, lines.LineNumber(),
                              vctFields.empty() ? std::string_view() : std::string_view(vctFields[0])};
        if (ptrSink == nullptr) {
            const bool bRead = vctFields.size() == 2 && ReadSetting(place, vctFields[1], bDebug, read);
            if (!bRead && !vctFields.empty() && vctFields[0][0] != '#') {
                ignored.Add(place.intLine);
            }
            continue;
        }
        try {
            if (vctFields.size() != 2 || !ReadSetting(place, vctFields[1], bDebug, read)) {
                CheckIgnoredLine(place, vctFields, *ptrSink);
            } else {
                CheckSettingValue(place, vctFields, *ptrSink);
            }
        } catch (const PlacedError& placed) {
            ptrSink->Report(placed.AsDiagnostic());
        }
    }
    ignored.Report(strFileName);
    if (read.intFrequency == 0 || read.intOnTime == 0 || read.strLightDref.empty()) {
        if (ptrSink != nullptr) {
            ptrSink->Error(
                strFileName, 0,
                "the lighting needs a FREQ other than 0, an ONTIME other than 0 and a DREF; it stays off");
        }
        return;  // unusable: the listener stays inert
    }
    settings = read;
    SetDatarefValue(settings.strLightDref, 0.0);
}

// Does nothing when already active. The commands must exist by now, since XPLMFindCommand finds
// existing ones and does not create them.
void PCL::Activate() {
    if (IsActive()) {
        return;
    }
    XPLMCommandRef cmdAtc = XPLMFindCommand(kAtcPtt);
    XPLMCommandRef cmdTvo = XPLMFindCommand(kTvoPtt);
    if (cmdAtc == nullptr || cmdTvo == nullptr) {
        Logger.Error("Could not find PTT command. PCL will not work.");
        return;
    }
    if (!loopOffTimer.Create(PCLDeactivateCommandCallback, settings, cmdAtc, cmdTvo)) {
        Logger.Error("Could not create the PCL off timer. PCL will not work.");
        return;
    }
    // Registered only once the timer has built the listener, because the handlers are given its
    // address.
    loopOffTimer.Get()->RegisterHandlers();
    loopOffTimer.Schedule(1.0f, true);
    Logger.Verbose("PCL listener activated");
}

void PCL::Deactivate() {
    if (!IsActive()) {
        return;
    }
    // The handlers go before the timer, and both before the listener they are called with.
    loopOffTimer.Get()->UnregisterHandlers();
    loopOffTimer.Destroy();
    Logger.Verbose("PCL listener deactivated");
}

int PCLCommandCallback(XPLMCommandRef, XPLMCommandPhase intPhase, void* ptrRefcon) {
    // X-Plane also reports the held and released phases; counting only the start makes a long
    // press one click.
    if (intPhase != xplm_CommandBegin) {
        return 1;
    }
    // A press must never take the simulator down: a failure only loses this click. The command always goes
    // on to the simulator's own handling.
    GuardedCall([ptrRefcon] { CountClick(*FlightLoop<PclListener>::FromRefcon(ptrRefcon)); },
                [](const char* chrWhat) { LogCaughtError("the push-to-talk handler", chrWhat); });
    return 1;
}

// Switches the lights off once the on time has passed. While they are off it writes nothing, so
// the dataref is left alone.
float PCLDeactivateCommandCallback(float fltSinceLastCall, float, int, void* ptrRefcon) {
    // A failure skips this tick; the timer keeps ticking and the next call tries again.
    GuardedCall(
        [fltSinceLastCall, ptrRefcon] {
            PclListener& listener = *FlightLoop<PclListener>::FromRefcon(ptrRefcon);
            if (!listener.bLightsOn) {
                return;
            }
            listener.intOnCounter = TruncateToInt(
                static_cast<double>(static_cast<float>(listener.intOnCounter) + fltSinceLastCall));
            // The comparison is strict: with an ONTIME of 900 the lights are still on at 900 and
            // go off at 901.
            if (listener.intOnCounter > listener.settings.intOnTime) {
                listener.bLightsOn = false;
                SetDatarefValue(listener.settings.strLightDref, 0.0);
                listener.intOnCounter = 0;
            }
        },
        [](const char* chrWhat) { LogCaughtError("the PCL off timer", chrWhat); });
    // A positive return value asks X-Plane for the next call after that many seconds; 0 would stop
    // the timer.
    return 1.0f;
}
