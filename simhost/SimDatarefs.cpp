// Datarefs: the simulator's own typed values and the accessors that plugins register.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

struct SimDatarefDef {
    const char* szName;
    XPLMDataTypeID intType;
};

// The simulator's datarefs that the plugin reads, with the types X-Plane gives them.
const SimDatarefDef kSimDatarefs[] = {
    {"sim/flightmodel/position/latitude", xplmType_Double},
    {"sim/flightmodel/position/longitude", xplmType_Double},
    {"sim/flightmodel/position/elevation", xplmType_Double},
    {"sim/time/total_running_time_sec", xplmType_Float},
    {"sim/time/local_time_sec", xplmType_Float},
    {"sim/time/zulu_time_sec", xplmType_Float},
    {"sim/time/local_date_days", xplmType_Int},
    {"sim/graphics/view/view_x", xplmType_Double},
    {"sim/graphics/view/view_y", xplmType_Double},
    {"sim/graphics/view/view_z", xplmType_Double},
    {"sim/graphics/animation/draw_object_x", xplmType_Float},
    {"sim/graphics/animation/draw_object_y", xplmType_Float},
    {"sim/graphics/animation/draw_object_z", xplmType_Float},
    {"sim/graphics/animation/draw_object_psi", xplmType_Float},
    {"sim/cockpit2/radios/actuators/com1_frequency_hz", xplmType_Int},
    {"sim/cockpit/radios/com1_freq_hz", xplmType_Int},
};

// Table indices of the clock datarefs: their positions in the list above.
constexpr std::uint32_t kTotalRunningTime = 3;
constexpr std::uint32_t kLocalTime = 4;
constexpr std::uint32_t kZuluTime = 5;
constexpr std::uint32_t kLocalDateDays = 6;

// Conversions that saturate instead of invoking undefined behaviour for values out of range.
int TruncToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

float RoundToFloat(double value) {
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

template <typename T>
T ConvertTo(double value);
template <>
int ConvertTo<int>(double value) {
    return TruncToInt(value);
}
template <>
float ConvertTo<float>(double value) {
    return RoundToFloat(value);
}
template <>
double ConvertTo<double>(double value) {
    return value;
}

// The value as the entry's own type stores it.
double StoreAsType(XPLMDataTypeID types, double value) {
    if ((types & xplmType_Double) != 0) {
        return value;
    }
    if ((types & xplmType_Float) != 0) {
        return static_cast<double>(RoundToFloat(value));
    }
    if ((types & xplmType_Int) != 0) {
        return static_cast<double>(TruncToInt(value));
    }
    return 0.0;
}

std::uint32_t AddEntry(DatarefEntry entry) {
    State& s = St();
    const auto index = static_cast<std::uint32_t>(s.dqDatarefs.size());
    // A second registration of a name gets its own handle, but lookups keep finding the first.
    s.mapDatarefByName.emplace(entry.strName, index);
    s.dqDatarefs.push_back(std::move(entry));
    return index;
}

// The live entry behind a handle, or null (counted as a misuse).
DatarefEntry* LiveEntry(XPLMDataRef handle) {
    State& s = St();
    std::uint32_t index = 0;
    if (!DecodeHandle(handle, HandleKind::Dataref, s.dqDatarefs.size(), index) ||
        !s.dqDatarefs[index].bLive) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    return &s.dqDatarefs[index];
}

// Reads one scalar type: a plugin's accessor when it offers one, else the simulator's typed storage.
template <typename T, typename Fn>
T ReadTyped(XPLMDataRef handle, XPLMDataTypeID type, Fn DatarefEntry::*member, const char* where) {
    DatarefEntry* entry = LiveEntry(handle);
    if (entry == nullptr) {
        return T{};
    }
    if (!entry->bPlugin) {
        if ((entry->intTypes & type) == 0) {
            ++St().counts.apiMisuses;
            return T{};
        }
        return ConvertTo<T>(entry->dblValue);
    }
    Fn fn = entry->*member;
    if (fn == nullptr) {
        return T{};
    }
    void* refcon = entry->pReadRefcon;
    try {
        return fn(refcon);
    } catch (...) {
        ReportCallbackException(where);
        return T{};
    }
}

template <typename T, typename Fn>
void WriteTyped(XPLMDataRef handle, XPLMDataTypeID type, Fn DatarefEntry::*member, T value,
                const char* where) {
    DatarefEntry* entry = LiveEntry(handle);
    if (entry == nullptr) {
        return;
    }
    if (!entry->bPlugin) {
        if ((entry->intTypes & type) == 0) {
            ++St().counts.apiMisuses;
            return;
        }
        entry->dblValue = StoreAsType(entry->intTypes, static_cast<double>(value));
        return;
    }
    Fn fn = entry->*member;
    if (fn == nullptr || !entry->bWritable) {
        return;
    }
    void* refcon = entry->pWriteRefcon;
    try {
        fn(refcon, value);
    } catch (...) {
        ReportCallbackException(where);
    }
}

XPLMDataRef HandleByName(const std::string& name) {
    State& s = St();
    auto it = s.mapDatarefByName.find(name);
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
        AddEntry(std::move(entry));
    }
}

// The clock datarefs move with simulated time; local time wraps at midnight into the next day. They are
// reached by their table index, which Reset fixes, so that a frame looks nothing up by name.
void AdvanceTimeDatarefs(float dt) {
    constexpr double kDay = 86400.0;  // seconds
    State& s = St();
    auto advance = [&](std::uint32_t index, bool wrapsDaily) {
        DatarefEntry& entry = s.dqDatarefs[index];
        double value = entry.dblValue + static_cast<double>(dt);
        bool wrapped = false;
        if (wrapsDaily && value >= kDay) {
            value -= kDay;
            wrapped = true;
        }
        entry.dblValue = StoreAsType(entry.intTypes, value);
        return wrapped;
    };
    advance(kTotalRunningTime, false);
    advance(kZuluTime, true);
    if (advance(kLocalTime, true)) {
        DatarefEntry& days = s.dqDatarefs[kLocalDateDays];
        days.dblValue = std::fmod(days.dblValue + 1.0, 365.0);
    }
}

}  // namespace detail

bool HasDataref(const std::string& name) {
    return detail::HandleByName(name) != nullptr;
}

XPLMDataTypeID DatarefTypes(const std::string& name) {
    XPLMDataRef handle = detail::HandleByName(name);
    return handle == nullptr ? xplmType_Unknown : XPLMGetDataRefTypes(handle);
}

double GetDataref(const std::string& name) {
    XPLMDataRef handle = detail::HandleByName(name);
    if (handle == nullptr) {
        return 0.0;
    }
    const XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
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

void SetDataref(const std::string& name, double value) {
    XPLMDataRef handle = detail::HandleByName(name);
    if (handle == nullptr) {
        // A typo in a test or on the command line must not pass silently as "set".
        throw std::invalid_argument("simhost: no dataref named " + name);
    }
    const XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    if ((types & xplmType_Double) != 0) {
        XPLMSetDatad(handle, value);
    } else if ((types & xplmType_Float) != 0) {
        XPLMSetDataf(handle, detail::RoundToFloat(value));
    } else if ((types & xplmType_Int) != 0) {
        XPLMSetDatai(handle, detail::TruncToInt(value));
    }
}

int FindDataRefCalls(const std::string& name) {
    const auto& calls = detail::St().mapFindCalls;
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

void AddSimDataref(const std::string& name, XPLMDataTypeID type, double value) {
    detail::DatarefEntry entry;
    entry.strName = name;
    entry.intTypes = type;
    entry.dblValue = detail::StoreAsType(type, value);
    detail::AddEntry(std::move(entry));
}

void SetAircraftPosition(double lat, double lon) {
    SetDataref("sim/flightmodel/position/latitude", lat);
    SetDataref("sim/flightmodel/position/longitude", lon);
}

void SetViewPosition(double lat, double lon, double alt) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    XPLMWorldToLocal(lat, lon, alt, &x, &y, &z);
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
    try {
        const std::string name(inDataRefName);
        ++s.mapFindCalls[name];
        return simhost::detail::HandleByName(name);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
    DatarefEntry* entry = simhost::detail::LiveEntry(inDataRef);
    return entry == nullptr ? xplmType_Unknown : entry->intTypes;
}

XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
    return simhost::detail::ReadTyped<int>(inDataRef, xplmType_Int, &DatarefEntry::fnReadInt,
                                           "int dataref read");
}

XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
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
                                              XPLMSetDatad_f inWriteDouble, XPLMGetDatavi_f, XPLMSetDatavi_f,
                                              XPLMGetDatavf_f, XPLMSetDatavf_f, XPLMGetDatab_f,
                                              XPLMSetDatab_f, void* inReadRefcon, void* inWriteRefcon) {
    auto& s = simhost::detail::St();
    if (inDataName == nullptr || inDataName[0] == '\0') {
        ++s.counts.apiMisuses;
        return nullptr;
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
        entry.pReadRefcon = inReadRefcon;
        entry.pWriteRefcon = inWriteRefcon;
        const std::uint32_t index = simhost::detail::AddEntry(std::move(entry));
        ++s.counts.accessorsRegistered;
        ++s.counts.accessorsLive;
        return simhost::detail::MakeHandle(simhost::detail::HandleKind::Dataref, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef) {
    auto& s = simhost::detail::St();
    DatarefEntry* entry = simhost::detail::LiveEntry(inDataRef);
    if (entry == nullptr) {
        return;
    }
    if (!entry->bPlugin) {
        ++s.counts.apiMisuses;  // the simulator's own datarefs cannot be withdrawn
        return;
    }
    entry->bLive = false;
    --s.counts.accessorsLive;
    ++s.counts.accessorsUnregistered;
    // If lookups found this registration, they now find the earliest live one of the same name, if any.
    auto it = s.mapDatarefByName.find(entry->strName);
    std::uint32_t index = 0;
    simhost::detail::DecodeHandle(inDataRef, simhost::detail::HandleKind::Dataref, s.dqDatarefs.size(),
                                  index);
    if (it != s.mapDatarefByName.end() && it->second == index) {
        s.mapDatarefByName.erase(it);
        for (std::uint32_t i = 0; i < s.dqDatarefs.size(); ++i) {
            if (s.dqDatarefs[i].bLive && s.dqDatarefs[i].strName == entry->strName) {
                s.mapDatarefByName.emplace(entry->strName, i);
                break;
            }
        }
    }
}
