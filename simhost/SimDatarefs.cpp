// Datarefs: the simulator's own typed values and the accessors that plugins register.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "simhost/SimState.h"
#include "simhost/XPLMLegacy.h"

namespace simhost {
namespace detail {

namespace {

struct SimDatarefDef {
    const char* szName;
    XPLMDataTypeID intType;
    bool bWritable;
    double dblDefault = 0.0;  // the value after Reset
};

constexpr bool kReadOnly = false;
constexpr bool kWritable = true;

// The simulator's datarefs that the plugin reads, with the types X-Plane gives them and whether X-Plane
// lets plugins write them: the position, the running and local clocks, the camera and the drawn object are
// the simulator's to set; the zulu clock, the date and the radios may be set by plugins.
const SimDatarefDef kSimDatarefs[] = {
    {"sim/flightmodel/position/latitude", xplmType_Double, kReadOnly},
    {"sim/flightmodel/position/longitude", xplmType_Double, kReadOnly},
    {"sim/flightmodel/position/elevation", xplmType_Double, kReadOnly},
    {"sim/time/total_running_time_sec", xplmType_Float, kReadOnly},
    {"sim/time/local_time_sec", xplmType_Float, kReadOnly},
    {"sim/time/zulu_time_sec", xplmType_Float, kWritable},
    {"sim/time/local_date_days", xplmType_Int, kWritable},
    {"sim/graphics/view/view_x", xplmType_Float | xplmType_Double, kReadOnly},
    {"sim/graphics/view/view_y", xplmType_Float | xplmType_Double, kReadOnly},
    {"sim/graphics/view/view_z", xplmType_Float | xplmType_Double, kReadOnly},
    {"sim/graphics/animation/draw_object_x", xplmType_Float, kReadOnly},
    {"sim/graphics/animation/draw_object_y", xplmType_Float, kReadOnly},
    {"sim/graphics/animation/draw_object_z", xplmType_Float, kReadOnly},
    {"sim/graphics/animation/draw_object_psi", xplmType_Float, kReadOnly},
    {"sim/cockpit2/radios/actuators/com1_frequency_hz", xplmType_Int, kWritable},
    {"sim/cockpit/radios/com1_freq_hz", xplmType_Int, kWritable},
    // The user's aircraft: its reference point's height above the ground (metres) and its half span and half
    // length (metres; the stand-in's aircraft is the size of a small airliner).
    {"sim/flightmodel/position/y_agl", xplmType_Float, kReadOnly},
    {"sim/aircraft/view/acf_size_x", xplmType_Float, kReadOnly, 17.9},
    {"sim/aircraft/view/acf_size_z", xplmType_Float, kReadOnly, 18.8},
    // A pause and the simulation's speed, as the user sets them: the simulator's clocks stand still in a
    // pause and run K times as fast at speed K (a plugin may set the speed).
    {"sim/time/paused", xplmType_Int, kReadOnly},
    {"sim/time/sim_speed", xplmType_Int, kWritable, 1.0},
};
constexpr std::uint32_t kSimDatarefCount = sizeof(kSimDatarefs) / sizeof(kSimDatarefs[0]);
constexpr std::uint32_t kPaused = kSimDatarefCount - 2;
constexpr std::uint32_t kSimSpeed = kSimDatarefCount - 1;

// Table indices of the clock datarefs: their positions in the list above.
constexpr std::uint32_t kTotalRunningTime = 3;
constexpr std::uint32_t kLocalTime = 4;
constexpr std::uint32_t kZuluTime = 5;
constexpr std::uint32_t kLocalDateDays = 6;

// Conversions that saturate instead of invoking undefined behaviour for values out of range.
int TruncToInt(double dblValue) {
    // NaN compares false with both limits and would reach the cast, so it is handled first.
    if (std::isnan(dblValue)) {
        return 0;
    }
    // Both int limits are exact as doubles, so the comparisons are exact too. 3e9 gives
    // 2147483647, and -2.7 passes both tests and is cut to -2.
    if (dblValue >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (dblValue <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(dblValue);
}

// Values beyond the largest finite float become infinity of the same sign. NaN fails both
// comparisons and stays NaN through the cast.
float RoundToFloat(double dblValue) {
    if (dblValue > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (dblValue < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(dblValue);
}

// The general template has no body, so a ReadTyped for a type other than the three below does not
// build instead of converting in some unplanned way.
template <typename T>
T ConvertTo(double dblValue);
template <>
int ConvertTo<int>(double dblValue) {
    return TruncToInt(dblValue);
}
template <>
float ConvertTo<float>(double dblValue) {
    return RoundToFloat(dblValue);
}
template <>
double ConvertTo<double>(double dblValue) {
    return dblValue;
}

// The value as the entry's own type stores it.
double StoreAsType(XPLMDataTypeID intTypes, double dblValue) {
    // The first match wins, in the order double, float, int, so an entry with several types keeps
    // the most precise one. 100.7 stays 100.7 in a double entry and becomes 100 in an int entry.
    // With none of the three the value is 0.
    if ((intTypes & xplmType_Double) != 0) {
        return dblValue;
    }
    if ((intTypes & xplmType_Float) != 0) {
        return static_cast<double>(RoundToFloat(dblValue));
    }
    if ((intTypes & xplmType_Int) != 0) {
        return static_cast<double>(TruncToInt(dblValue));
    }
    return 0.0;
}

// Appends an entry and returns its position, which its handle carries from then on. Withdrawn
// entries are marked and left in place, so the positions of later ones do not shift.
std::uint32_t AddEntry(DatarefEntry entry) {
    State& s = St();
    const auto index = static_cast<std::uint32_t>(s.dqDatarefs.size());
    // A second registration of a live name gets its own handle, but lookups keep finding the first.
    s.mapDatarefByName.emplace(entry.strName, index);
    // The move comes after the name map has copied strName, as the entry's name cannot be relied
    // on once it is moved from.
    s.dqDatarefs.push_back(std::move(entry));
    return index;
}

// The entry behind a handle, live or orphaned; null for a handle that names none (counted as a misuse,
// since X-Plane may crash on one). The get and set functions accept null and give 0.
DatarefEntry* EntryOf(XPLMDataRef drHandle, bool bNullAllowed) {
    State& s = St();
    if (drHandle == nullptr && bNullAllowed) {
        return nullptr;
    }
    std::uint32_t index = 0;
    if (!DecodeHandle(drHandle, HandleKind::Dataref, s.dqDatarefs.size(), index)) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    return &s.dqDatarefs[index];
}

// Reading or writing through a type the dataref does not declare: the simulator converts nothing, and the
// caller was to know the type.
bool TypeMismatch(const DatarefEntry& entry, XPLMDataTypeID intType) {
    if ((entry.intTypes & intType) != 0) {
        return false;
    }
    ++St().counts.apiMisuses;
    return true;
}

// A plugin's accessor runs as the plugin that registered it, whoever reads or writes the dataref.
void EnterOwner(std::optional<PluginScope>& scope, XPLMPluginID intOwner) {
    if (intOwner != 0 && intOwner != St().intCurrentPlugin) {
        scope.emplace(intOwner);
    }
}

// Reads one scalar type: a plugin's accessor when it offers one, else the simulator's typed storage. An
// orphaned dataref reads 0.
template <typename T, typename Fn>
T ReadTyped(XPLMDataRef drHandle, XPLMDataTypeID intType, Fn DatarefEntry::*member, const char* strWhere) {
    DatarefEntry* entry = EntryOf(drHandle, true);
    if (entry == nullptr || TypeMismatch(*entry, intType) || !entry->bLive) {
        return T{};
    }
    if (!entry->bPlugin) {
        return ConvertTo<T>(entry->dblValue);
    }
    Fn fn = entry->*member;
    if (fn == nullptr) {
        return T{};
    }
    void* refcon = entry->pReadRefcon;
    std::optional<PluginScope> scope;
    EnterOwner(scope, entry->intOwner);
    try {
        return fn(refcon);
    } catch (...) {
        ReportCallbackException(strWhere);
        return T{};
    }
}

// Writes one scalar type; an orphaned or read-only dataref is left as it is.
template <typename T, typename Fn>
void WriteTyped(XPLMDataRef drHandle, XPLMDataTypeID intType, Fn DatarefEntry::*member, T value,
                const char* strWhere) {
    DatarefEntry* entry = EntryOf(drHandle, true);
    if (entry == nullptr || TypeMismatch(*entry, intType) || !entry->bLive || !entry->bWritable) {
        return;
    }
    if (!entry->bPlugin) {
        entry->dblValue = StoreAsType(entry->intTypes, static_cast<double>(value));
        return;
    }
    Fn fn = entry->*member;
    if (fn == nullptr) {
        return;
    }
    void* refcon = entry->pWriteRefcon;
    std::optional<PluginScope> scope;
    EnterOwner(scope, entry->intOwner);
    try {
        fn(refcon, value);
    } catch (...) {
        ReportCallbackException(strWhere);
    }
}

// Maps a name to a handle for the lookups below. An unknown name gives null without counting a
// misuse or a find call.
XPLMDataRef HandleByName(const std::string& strName) {
    State& s = St();
    auto it = s.mapDatarefByName.find(strName);
    if (it == s.mapDatarefByName.end()) {
        return nullptr;
    }
    return MakeHandle(HandleKind::Dataref, it->second);
}

}  // namespace

void InstallSimDatarefs() {
    static_assert(sizeof(kSimDatarefs) / sizeof(kSimDatarefs[0]) > kLocalDateDays, "clock datarefs listed");
    for (const SimDatarefDef& def : kSimDatarefs) {
        DatarefEntry entry;
        entry.strName = def.szName;
        entry.intTypes = def.intType;
        entry.bWritable = def.bWritable;
        entry.dblValue = StoreAsType(def.intType, def.dblDefault);
        AddEntry(std::move(entry));
    }
    InstallPeerDatarefs();
}

// An array dataref of the simulator's holds this many values, all starting at the value given (the gear
// of X-Plane's aircraft: ten legs).
constexpr std::size_t kSimArraySize = 10;

void AddReadOnlySimDataref(const std::string& strName, XPLMDataTypeID intType, double dblValue) {
    DatarefEntry entry;
    entry.strName = strName;
    entry.intTypes = intType;
    entry.bWritable = false;
    if ((intType & (xplmType_FloatArray | xplmType_IntArray)) != 0) {
        entry.vctValues.assign(kSimArraySize, dblValue);
    } else {
        entry.dblValue = StoreAsType(intType, dblValue);
    }
    AddEntry(std::move(entry));
}

void AddReadOnlySimArray(const std::string& strName, XPLMDataTypeID intType, std::size_t ulCount) {
    DatarefEntry entry;
    entry.strName = strName;
    entry.intTypes = intType;
    entry.bWritable = false;
    entry.vctValues.assign(ulCount, 0.0);
    AddEntry(std::move(entry));
}

void AddOtherPluginDataref(const std::string& strName, double dblValue) {
    DatarefEntry entry;
    entry.strName = strName;
    entry.intTypes = xplmType_Double;
    entry.dblValue = dblValue;
    AddEntry(std::move(entry));
}

// The clock datarefs move with simulated time; local time wraps at midnight into the next day. Each clock
// counts in double and its dataref shows it rounded to the dataref's type, as X-Plane's do. They are reached
// by their table index, which Reset fixes, so that a frame looks nothing up by name.
double SimulatedSeconds(double dblFrameSeconds) {
    const State& s = St();
    if (s.dqDatarefs[kPaused].dblValue != 0.0) {
        return 0.0;
    }
    return dblFrameSeconds * std::max(0.0, s.dqDatarefs[kSimSpeed].dblValue);
}

void AdvanceTimeDatarefs(double dblSeconds) {
    constexpr double kDay = 86400.0;  // seconds
    State& s = St();
    auto advance = [&](std::uint32_t ulIndex, SimClock& clock, bool bWrapsDaily) {
        DatarefEntry& entry = s.dqDatarefs[ulIndex];
        if (entry.dblValue != clock.dblPublished) {
            clock.dblSeconds = entry.dblValue;  // set from outside since the last frame
        }
        clock.dblSeconds += dblSeconds;
        bool wrapped = false;
        if (bWrapsDaily && clock.dblSeconds >= kDay) {
            clock.dblSeconds -= kDay;
            wrapped = true;
        }
        entry.dblValue = StoreAsType(entry.intTypes, clock.dblSeconds);
        clock.dblPublished = entry.dblValue;
        return wrapped;
    };
    advance(kTotalRunningTime, s.clockRunning, false);
    advance(kZuluTime, s.clockZulu, true);
    if (advance(kLocalTime, s.clockLocal, true)) {
        DatarefEntry& days = s.dqDatarefs[kLocalDateDays];
        days.dblValue = std::fmod(days.dblValue + 1.0, 365.0);
    }
}

}  // namespace detail

bool HasDataref(const std::string& strName) {
    return detail::HandleByName(strName) != nullptr;
}

// The name is resolved first, so an unknown one gives xplmType_Unknown without reaching LiveEntry,
// which would count a misuse.
XPLMDataTypeID DatarefTypes(const std::string& strName) {
    XPLMDataRef handle = detail::HandleByName(strName);
    return handle == nullptr ? xplmType_Unknown : XPLMGetDataRefTypes(handle);
}

// Reads through the public API, so a plugin's accessor runs just as it would for another plugin.
// An unknown name gives 0, which looks like a real value; HasDataref tells the two apart.
double GetDataref(const std::string& strName) {
    XPLMDataRef handle = detail::HandleByName(strName);
    if (handle == nullptr) {
        return 0.0;
    }
    const XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    // One read is made, with the most precise type on offer. A dataref that offers only array
    // types falls through to 0.
    if ((types & xplmType_Double) != 0) {
        return XPLMGetDatad(handle);
    }
    if ((types & xplmType_Float) != 0) {
        return static_cast<double>(XPLMGetDataf(handle));
    }
    if ((types & xplmType_Int) != 0) {
        return static_cast<double>(XPLMGetDatai(handle));
    }
    return 0.0;
}

void SetDatarefElement(const std::string& strName, int intIndex, double dblValue) {
    XPLMDataRef handle = detail::HandleByName(strName);
    detail::DatarefEntry* entry = handle == nullptr ? nullptr : detail::EntryOf(handle, false);
    if (entry == nullptr || entry->bPlugin || intIndex < 0 ||
        static_cast<std::size_t>(intIndex) >= entry->vctValues.size()) {
        throw std::invalid_argument("simhost: no element " + std::to_string(intIndex) +
                                    " of an array named " + strName);
    }
    const bool bInts = (entry->intTypes & xplmType_IntArray) != 0;
    entry->vctValues[static_cast<std::size_t>(intIndex)] =
        bInts ? std::trunc(dblValue) : static_cast<double>(static_cast<float>(dblValue));
}

void SetDataref(const std::string& strName, double dblValue) {
    XPLMDataRef handle = detail::HandleByName(strName);
    if (handle == nullptr) {
        // A typo in a test or on the command line must not pass silently as "set".
        throw std::invalid_argument("simhost: no dataref named " + strName);
    }
    detail::DatarefEntry* entry = detail::EntryOf(handle, false);
    if (entry != nullptr && !entry->bPlugin) {
        // The simulator sets its own datarefs, read-only ones included.
        entry->dblValue = detail::StoreAsType(entry->intTypes, dblValue);
        return;
    }
    const XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    if ((types & xplmType_Double) != 0) {
        XPLMSetDatad(handle, dblValue);
    } else if ((types & xplmType_Float) != 0) {
        XPLMSetDataf(handle, detail::RoundToFloat(dblValue));
    } else if ((types & xplmType_Int) != 0) {
        XPLMSetDatai(handle, detail::TruncToInt(dblValue));
    }
}

// Counts the calls of XPLMFindDataRef for this name, successful or not. Lookups by GetDataref,
// SetDataref and their like go through HandleByName and do not count.
int FindDataRefCalls(const std::string& strName) {
    const auto& calls = detail::St().mapFindCalls;
    auto it = calls.find(strName);
    return it == calls.end() ? 0 : it->second;
}

// Adds a dataref with a stored value and no accessors. If the name is already taken, the new entry
// exists but lookups by name still reach the earlier one.
void AddSimDataref(const std::string& name, XPLMDataTypeID intType, double value) {
    detail::DatarefEntry entry;
    entry.strName = name;
    entry.intTypes = intType;
    entry.dblValue = detail::StoreAsType(intType, value);
    detail::AddEntry(std::move(entry));
}

// Elevation, the local reference point and the view are left as they are and must be set
// separately.
void SetAircraftPosition(double dblLat, double dblLon) {
    SetDataref("sim/flightmodel/position/latitude", dblLat);
    SetDataref("sim/flightmodel/position/longitude", dblLon);
}

// Converts to local metres with the reference point in force now. The view datarefs do not follow
// a later SetLocalReference, so this has to be called again after one.
void SetViewPosition(double dblLat, double dblLon, double dblAlt) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    XPLMWorldToLocal(dblLat, dblLon, dblAlt, &x, &y, &z);
    SetDataref("sim/graphics/view/view_x", x);
    SetDataref("sim/graphics/view/view_y", y);
    SetDataref("sim/graphics/view/view_z", z);
}

}  // namespace simhost

using simhost::detail::DatarefEntry;

XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
    auto& s = simhost::detail::St();
    if (inDataRefName == nullptr) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    simhost::detail::SpendCost(s.costs.dblFindMicros);
    try {
        const std::string name(inDataRefName);
        ++s.mapFindCalls[name];
        return simhost::detail::HandleByName(name);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
    DatarefEntry* entry = simhost::detail::EntryOf(inDataRef, false);
    return entry == nullptr ? xplmType_Unknown : entry->intTypes;
}

// Checking a handle is what this function is for: a bad one is an answer, not a misuse.
XPLM_API int XPLMIsDataRefGood(XPLMDataRef inDataRef) {
    auto& s = simhost::detail::St();
    std::uint32_t index = 0;
    if (!simhost::detail::DecodeHandle(inDataRef, simhost::detail::HandleKind::Dataref, s.dqDatarefs.size(),
                                       index)) {
        return 0;
    }
    return s.dqDatarefs[index].bLive ? 1 : 0;
}

XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
    // The result type is named because it cannot be deduced from the arguments. It has to agree
    // with the type bit and the member passed along.
    return simhost::detail::ReadTyped<int>(inDataRef, xplmType_Int, &DatarefEntry::fnReadInt,
                                           "int dataref read");
}

XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
    // Here the value type is deduced from inValue, so inValue must have the type that the setter
    // takes.
    simhost::detail::WriteTyped(inDataRef, xplmType_Int, &DatarefEntry::fnWriteInt, inValue,
                                "int dataref write");
}

XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef) {
    return simhost::detail::ReadTyped<float>(inDataRef, xplmType_Float, &DatarefEntry::fnReadFloat,
                                             "float dataref read");
}

XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue) {
    simhost::detail::WriteTyped(inDataRef, xplmType_Float, &DatarefEntry::fnWriteFloat, inValue,
                                "float dataref write");
}

XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef) {
    return simhost::detail::ReadTyped<double>(inDataRef, xplmType_Double, &DatarefEntry::fnReadDouble,
                                              "double dataref read");
}

XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue) {
    simhost::detail::WriteTyped(inDataRef, xplmType_Double, &DatarefEntry::fnWriteDouble, inValue,
                                "double dataref write");
}

XPLM_API XPLMDataRef XPLMRegisterDataAccessor(const char* inDataName, XPLMDataTypeID inDataType,
                                              int inIsWritable, XPLMGetDatai_f inReadInt,
                                              XPLMSetDatai_f inWriteInt, XPLMGetDataf_f inReadFloat,
                                              XPLMSetDataf_f inWriteFloat, XPLMGetDatad_f inReadDouble,
                                              XPLMSetDatad_f inWriteDouble, XPLMGetDatavi_f inReadIntArray,
                                              XPLMSetDatavi_f, XPLMGetDatavf_f inReadFloatArray,
                                              XPLMSetDatavf_f, XPLMGetDatab_f inReadData, XPLMSetDatab_f,
                                              void* inReadRefcon, void* inWriteRefcon) {
    auto& s = simhost::detail::St();
    if (inDataName == nullptr || inDataName[0] == '\0') {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    // A read accessor for every type the dataref claims: readers of a type it claims would call nothing.
    const bool bReadersMissing = ((inDataType & xplmType_Int) != 0 && inReadInt == nullptr) ||
                                 ((inDataType & xplmType_Float) != 0 && inReadFloat == nullptr) ||
                                 ((inDataType & xplmType_Double) != 0 && inReadDouble == nullptr) ||
                                 ((inDataType & xplmType_IntArray) != 0 && inReadIntArray == nullptr) ||
                                 ((inDataType & xplmType_FloatArray) != 0 && inReadFloatArray == nullptr) ||
                                 ((inDataType & xplmType_Data) != 0 && inReadData == nullptr);
    if (bReadersMissing) {
        ++s.counts.apiMisuses;
    }
    // "you must pick a prefix for your datarefs other than "sim/"" (XPLMDataAccess.h)
    if (std::strncmp(inDataName, "sim/", 4) == 0) {
        ++s.counts.apiMisuses;
        simhost::detail::AppendLog(std::string("simhost: a plugin registered ") + inDataName +
                                   ", a name under sim/, which are X-Plane's\n");
    }
    try {
        DatarefEntry entry;
        entry.strName = inDataName;
        entry.bPlugin = true;
        entry.intTypes = inDataType;
        entry.bWritable = inIsWritable != 0;
        entry.fnReadInt = inReadInt;
        entry.fnWriteInt = inWriteInt;
        entry.fnReadFloat = inReadFloat;
        entry.fnWriteFloat = inWriteFloat;
        entry.fnReadDouble = inReadDouble;
        entry.fnWriteDouble = inWriteDouble;
        entry.fnReadIntArray = inReadIntArray;
        entry.fnReadFloatArray = inReadFloatArray;
        entry.intOwner = simhost::detail::CallingPlugin();
        entry.pReadRefcon = inReadRefcon;
        entry.pWriteRefcon = inWriteRefcon;
        entry.ulRegisteredAt = ++s.ulRegistrations;
        simhost::detail::CheckInstancesListing(entry.strName);
        // Datarefs are never destroyed: registering an orphaned name again revives its handle, which
        // everyone who looked it up still holds.
        std::uint32_t index = 0;
        auto it = s.mapDatarefByName.find(entry.strName);
        if (it != s.mapDatarefByName.end() && s.dqDatarefs[it->second].bPlugin &&
            !s.dqDatarefs[it->second].bLive) {
            index = it->second;
            s.dqDatarefs[index] = std::move(entry);
        } else {
            index = simhost::detail::AddEntry(std::move(entry));
        }
        ++s.counts.accessorsRegistered;
        ++s.counts.accessorsLive;
        return simhost::detail::MakeHandle(simhost::detail::HandleKind::Dataref, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef) {
    auto& s = simhost::detail::St();
    DatarefEntry* entry = simhost::detail::EntryOf(inDataRef, false);
    if (entry == nullptr) {
        return;
    }
    if (!entry->bPlugin || !entry->bLive) {
        ++s.counts.apiMisuses;  // the simulator's own datarefs, another plugin's, or one withdrawn already
        return;
    }
    // The dataref stays, orphaned: its handle reads 0, ignores writes and never calls the plugin again.
    const std::string strName = entry->strName;
    const XPLMDataTypeID intTypes = entry->intTypes;
    *entry = DatarefEntry();
    entry->strName = strName;
    entry->bPlugin = true;
    entry->bLive = false;
    entry->intTypes = intTypes;
    --s.counts.accessorsLive;
    ++s.counts.accessorsUnregistered;
    // If lookups found this registration and another live one of the same name exists, they find that.
    auto it = s.mapDatarefByName.find(strName);
    std::uint32_t index = 0;
    simhost::detail::DecodeHandle(inDataRef, simhost::detail::HandleKind::Dataref, s.dqDatarefs.size(),
                                  index);
    if (it == s.mapDatarefByName.end() || it->second != index) {
        return;
    }
    for (std::uint32_t i = 0; i < s.dqDatarefs.size(); ++i) {
        if (s.dqDatarefs[i].bLive && s.dqDatarefs[i].strName == strName) {
            it->second = i;
            break;
        }
    }
}

namespace {

// Reads part of an array: a plugin's accessor, or the simulator's storage. With no buffer the answer is the
// array's size; otherwise the number of values copied, from inOffset, at most inMax.
template <typename T, typename Fn>
int ReadArray(XPLMDataRef drHandle, XPLMDataTypeID intType, Fn DatarefEntry::*member, T* outValues,
              int intOffset, int intMax, const char* strWhere) {
    DatarefEntry* entry = simhost::detail::EntryOf(drHandle, true);
    if (entry == nullptr || simhost::detail::TypeMismatch(*entry, intType) || !entry->bLive) {
        return 0;
    }
    if (outValues != nullptr && (intOffset < 0 || intMax < 0)) {
        ++simhost::detail::St().counts.apiMisuses;
        return 0;
    }
    if (entry->bPlugin) {
        Fn fn = entry->*member;
        if (fn == nullptr) {
            return 0;
        }
        std::optional<simhost::detail::PluginScope> scope;
        simhost::detail::EnterOwner(scope, entry->intOwner);
        try {
            return fn(entry->pReadRefcon, outValues, intOffset, intMax);
        } catch (...) {
            simhost::detail::ReportCallbackException(strWhere);
            return 0;
        }
    }
    const auto size = static_cast<int>(entry->vctValues.size());
    if (outValues == nullptr) {
        return size;
    }
    int copied = 0;
    for (int i = intOffset; i < size && copied < intMax; ++i, ++copied) {
        outValues[copied] = static_cast<T>(entry->vctValues[static_cast<std::size_t>(i)]);
    }
    return copied;
}

}  // namespace

XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
    return ReadArray(inDataRef, xplmType_FloatArray, &DatarefEntry::fnReadFloatArray, outValues, inOffset,
                     inMax, "float array dataref read");
}

XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
    return ReadArray(inDataRef, xplmType_IntArray, &DatarefEntry::fnReadIntArray, outValues, inOffset, inMax,
                     "int array dataref read");
}
