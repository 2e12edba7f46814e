#include "datarefs/DatarefRegistry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <iterator>
#include <set>

#include "common/NumParse.h"

std::vector<DrefRefcon> vctDrefRefcons;
std::map<std::string, XPLMDataRef> mapCachedDrefs;

XPLMDataRef drObjX = nullptr;
XPLMDataRef drObjY = nullptr;
XPLMDataRef drObjZ = nullptr;
XPLMDataRef drObjPSI = nullptr;
XPLMDataRef drTime = nullptr;

namespace {

// When a name a package declares is looked up. Other plugins publish their datarefs during their own start,
// and X-Plane starts plugins in no set order: a name looked up during this plugin's start may be another
// plugin's that is not there yet. So the names packages declare during the start are held, and looked up at
// the enable; afterwards, at once.
enum class Resolving { OwnNow, HeldUntilEnable, AtOnce };
Resolving resolving = Resolving::OwnNow;
std::vector<std::string> vctHeldNames;

// Names the simulator did not know in this generation: a package naming a dataref nobody publishes costs one
// lookup a generation, not one a frame. A tree, so that thousands of such names enter in n log n.
std::set<std::string, std::less<>> setMissingNames;
// The storage behind each of this plugin's registrations with the plain accessors, by the simulator's handle:
// reading or writing one of them through the simulator only calls back into that storage.
std::map<XPLMDataRef, double*> mapPlainStorage;
unsigned uGeneration = 1;
float fltSinceGeneration = 0.0f;  // seconds
// Seconds between lookups of a name not found, when nothing says that datarefs came.
constexpr float kRetrySeconds = 1.0f;

// The scalar types every storage dataref offers accessors for.
constexpr XPLMDataTypeID kStorageTypes = xplmType_Int | xplmType_Float | xplmType_Double;

double& Storage(void* ptrRefcon) {
    return *static_cast<double*>(ptrRefcon);
}

// The simulator takes names as C strings: an empty name, or one with a NUL byte inside (a hand-edited file
// can hold one), would reach it as another name, so such a name is never registered or looked up.
bool IsNameForSimulator(const std::string& strName) {
    return !strName.empty() && strName.find('\0') == std::string::npos;
}

float ReadFloatOrZero(XPLMDataRef drRef) {
    return drRef != nullptr ? XPLMGetDataf(drRef) : 0.0f;
}

// Registers storage under a name with the given accessors. The vector has room before the simulator is
// told anything, so nothing can throw between registering and recording the registration.
double* RegisterStorage(const std::string& strName, XPLMDataTypeID intTypes, XPLMGetDatai_f fnReadInt,
                        XPLMSetDatai_f fnWriteInt, XPLMGetDataf_f fnReadFloat, XPLMSetDataf_f fnWriteFloat,
                        XPLMGetDatad_f fnReadDouble, XPLMSetDatad_f fnWriteDouble) {
    if (vctDrefRefcons.size() == vctDrefRefcons.capacity()) {
        // Room grows by doubling: thousands of declared names must not each move every one before them.
        vctDrefRefcons.reserve(std::max<std::size_t>(16, 2 * vctDrefRefcons.size()));
    }
    auto ptrValue = std::make_unique<double>(0.0);
    void* ptrRefcon = ptrValue.get();
    XPLMDataRef dr = XPLMRegisterDataAccessor(
        strName.c_str(), intTypes, 1, fnReadInt, fnWriteInt, fnReadFloat, fnWriteFloat, fnReadDouble,
        fnWriteDouble, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ptrRefcon, ptrRefcon);
    vctDrefRefcons.push_back(DrefRefcon{std::move(ptrValue), dr, strName, false});
    DatarefsMayHaveChanged();
    return static_cast<double*>(ptrRefcon);
}

// A live dataref of that name exists: the simulator's, another plugin's or one of ours. An orphan left by a
// withdrawn registration (ours or a plugin's that went away) is not: registering the name revives it.
bool IsLiveDataref(const std::string& strName) {
    XPLMDataRef dr = XPLMFindDataRef(strName.c_str());
    return dr != nullptr && XPLMIsDataRefGood(dr) != 0;
}

void RegisterUnlessLive(const std::string& strName) {
    if (IsNameForSimulator(strName) && !IsSimulatorOwnedName(strName) && !IsLiveDataref(strName)) {
        double* ptrStorage = RegisterStorage(strName, kStorageTypes, intReadDref, intWriteDref, fltReadDref,
                                             fltWriteDref, dblReadDref, dblWriteDref);
        mapPlainStorage[vctDrefRefcons.back().drRegistration] = ptrStorage;
    }
}

// A number literal as the standard conversion reads it, in the "C" locale; 0 when none can be read or it
// is out of range.
double ParseLiteral(const std::string& strText) {
    const char* chrBegin = strText.c_str();
    char* chrEnd = nullptr;
    const int intSavedErrno = errno;
    errno = 0;
    const double dblValue = CLocaleStrtod(chrBegin, &chrEnd);
    const bool bRangeError = errno == ERANGE;
    errno = intSavedErrno;
    if (chrEnd == chrBegin || bRangeError) {
        return 0.0;
    }
    return dblValue;
}

bool IsLiteralStart(char chr) {
    return (chr >= '0' && chr <= '9') || chr == '.' || chr == '!';
}

// The simulator must never call an accessor with freed storage: the registration goes first, and the cached
// handle of that registration dies with it.
void Withdraw(DrefRefcon& refcon) {
    if (refcon.drRegistration == nullptr) {
        return;
    }
    XPLMUnregisterDataAccessor(refcon.drRegistration);
    const XPLMDataRef drGone = refcon.drRegistration;
    mapPlainStorage.erase(drGone);
    for (auto it = mapCachedDrefs.begin(); it != mapCachedDrefs.end();) {
        it = it->second == drGone ? mapCachedDrefs.erase(it) : std::next(it);
    }
    refcon.drRegistration = nullptr;
    DatarefsMayHaveChanged();
}

}  // namespace

int intReadDref(void* ptrRefcon) {
    return TruncateToInt(Storage(ptrRefcon));
}
void intWriteDref(void* ptrRefcon, int intValue) {
    Storage(ptrRefcon) = static_cast<double>(intValue);
}
float fltReadDref(void* ptrRefcon) {
    return static_cast<float>(Storage(ptrRefcon));
}
void fltWriteDref(void* ptrRefcon, float fltValue) {
    Storage(ptrRefcon) = static_cast<double>(fltValue);
}
double dblReadDref(void* ptrRefcon) {
    return Storage(ptrRefcon);
}
void dblWriteDref(void* ptrRefcon, double dblValue) {
    Storage(ptrRefcon) = dblValue;
}

float ReadPerObjTimeDref(void* ptrRefcon) {
    // The offset depends only on where the drawn object stands and points, so a standing object keeps it
    // while its neighbours get others and do not animate in step.
    float fltSum = ReadFloatOrZero(drObjX) + ReadFloatOrZero(drObjY);
    fltSum += ReadFloatOrZero(drObjZ);
    fltSum += ReadFloatOrZero(drObjPSI);
    const double dblOffset = std::fabs(std::fmod(static_cast<double>(fltSum), 1000.0));  // seconds
    const double dblTime = static_cast<double>(ReadFloatOrZero(drTime));
    Storage(ptrRefcon) = dblTime + dblOffset;
    return static_cast<float>(Storage(ptrRefcon));
}

void WritePerObjTimeDref(void* ptrRefcon, float fltValue) {
    Storage(ptrRefcon) = static_cast<double>(fltValue);
}

bool IsSimulatorOwnedName(const std::string& strName) {
    return strName.compare(0, 4, "sim/") == 0;
}

std::string SimulatorOwnedNameMessage(const std::string& strKeyword, const std::string& strName) {
    return strKeyword + ": " + strName +
           " is a name of X-Plane's own (every name under sim/ is the simulator's); a package cannot declare "
           "it, the line is ignored";
}

void RegisterDataref(std::string strName) {
    if (resolving == Resolving::HeldUntilEnable) {
        vctHeldNames.push_back(std::move(strName));
        return;
    }
    RegisterUnlessLive(strName);
}

void RegisterPerObjTimeDataref(std::string strName) {
    drObjX = XPLMFindDataRef("sim/graphics/animation/draw_object_x");
    drObjY = XPLMFindDataRef("sim/graphics/animation/draw_object_y");
    drObjZ = XPLMFindDataRef("sim/graphics/animation/draw_object_z");
    drObjPSI = XPLMFindDataRef("sim/graphics/animation/draw_object_psi");
    drTime = XPLMFindDataRef("sim/time/total_running_time_sec");
    if (!IsNameForSimulator(strName) || IsLiveDataref(strName)) {
        return;
    }
    RegisterStorage(strName, xplmType_Float, nullptr, nullptr, ReadPerObjTimeDref, WritePerObjTimeDref,
                    nullptr, nullptr);
}

void DeleteAllDrefRefcons() {
    for (DrefRefcon& refcon : vctDrefRefcons) {
        Withdraw(refcon);
    }
    vctDrefRefcons.clear();
    vctHeldNames.clear();
    resolving = Resolving::OwnNow;
    DatarefsMayHaveChanged();
}

void MarkPluginDatarefs() {
    for (DrefRefcon& refcon : vctDrefRefcons) {
        refcon.bPermanent = true;
    }
    resolving = Resolving::HeldUntilEnable;
}

void ResolveDeclaredDatarefs() {
    resolving = Resolving::AtOnce;
    std::vector<std::string> vctNames;
    vctNames.swap(vctHeldNames);
    for (const std::string& strName : vctNames) {
        RegisterUnlessLive(strName);
    }
}

std::vector<std::string> RegisteredDatarefNames() {
    std::vector<std::string> vctNames;
    for (const DrefRefcon& refcon : vctDrefRefcons) {
        if (refcon.drRegistration != nullptr) {
            vctNames.push_back(refcon.strName);
        }
    }
    return vctNames;
}

void UnregisterPackageDatarefsExcept(const std::vector<std::string>& vctKeep) {
    std::vector<std::string> vctSorted = vctKeep;
    std::sort(vctSorted.begin(), vctSorted.end());
    vctHeldNames.erase(std::remove_if(vctHeldNames.begin(), vctHeldNames.end(),
                                      [&vctSorted](const std::string& strName) {
                                          return !std::binary_search(vctSorted.begin(), vctSorted.end(),
                                                                     strName);
                                      }),
                       vctHeldNames.end());
    auto itEnd =
        std::remove_if(vctDrefRefcons.begin(), vctDrefRefcons.end(), [&vctSorted](DrefRefcon& refcon) {
            if (refcon.bPermanent || std::binary_search(vctSorted.begin(), vctSorted.end(), refcon.strName)) {
                return false;
            }
            Withdraw(refcon);
            return true;
        });
    vctDrefRefcons.erase(itEnd, vctDrefRefcons.end());
}

XPLMDataRef GetDref(const std::string& strName) {
    if (!IsNameForSimulator(strName)) {
        return nullptr;
    }
    const auto itCached = mapCachedDrefs.find(strName);
    if (itCached != mapCachedDrefs.end()) {
        return itCached->second;
    }
    if (setMissingNames.count(strName) != 0) {
        return nullptr;
    }
    XPLMDataRef dr = XPLMFindDataRef(strName.c_str());
    if (dr != nullptr) {
        mapCachedDrefs.emplace(strName, dr);
    } else {
        setMissingNames.insert(strName);
    }
    return dr;
}

double* PlainStorageOf(XPLMDataRef drRef) {
    const auto itFound = mapPlainStorage.find(drRef);
    return itFound != mapPlainStorage.end() ? itFound->second : nullptr;
}

void DatarefsMayHaveChanged() {
    uGeneration = uGeneration + 1 == 0 ? 1 : uGeneration + 1;
    fltSinceGeneration = 0.0f;
    setMissingNames.clear();
}

unsigned DatarefGeneration() {
    return uGeneration;
}

void NoteDatarefTime(float fltElapsed) {
    if (fltElapsed > 0.0f) {
        fltSinceGeneration += fltElapsed;
    }
    if (fltSinceGeneration >= kRetrySeconds) {
        DatarefsMayHaveChanged();
    }
}

double ReadDatarefAs(XPLMDataRef drRef, XPLMDataTypeID intTypes) {
    if (intTypes & xplmType_Double) {
        return XPLMGetDatad(drRef);
    }
    if (intTypes & xplmType_Float) {
        return static_cast<double>(XPLMGetDataf(drRef));
    }
    if (intTypes & xplmType_Int) {
        return static_cast<double>(XPLMGetDatai(drRef));
    }
    return 0.0;
}

void WriteDatarefAs(XPLMDataRef drRef, XPLMDataTypeID intTypes, double dblValue) {
    if (intTypes & xplmType_Double) {
        XPLMSetDatad(drRef, dblValue);
    } else if (intTypes & xplmType_Float) {
        XPLMSetDataf(drRef, static_cast<float>(dblValue));
    } else if (intTypes & xplmType_Int) {
        XPLMSetDatai(drRef, TruncateToInt(dblValue));
    }
}

double ReadDatarefValue(XPLMDataRef drRef) {
    return drRef != nullptr ? ReadDatarefAs(drRef, XPLMGetDataRefTypes(drRef)) : 0.0;
}

double GetDatarefValue(const std::string& strName) {
    return ReadDatarefValue(GetDref(strName));
}

void SetDatarefValue(const std::string& strName, double dblValue) {
    XPLMDataRef dr = GetDref(strName);
    if (dr == nullptr) {
        return;
    }
    WriteDatarefAs(dr, XPLMGetDataRefTypes(dr), dblValue);
}

double GetOperandValue(const std::string& strOperand) {
    if (strOperand.empty()) {
        return 0.0;
    }
    if (IsLiteralStart(strOperand[0])) {
        return ParseLiteral(strOperand);
    }
    // Read through the handle directly: evaluating an operand must not copy its name.
    return ReadDatarefValue(GetDref(strOperand));
}

bool IsOperandLiteral(const std::string& strOperand) {
    return !strOperand.empty() && IsLiteralStart(strOperand[0]);
}

void ClearDrefCacheForTests() {
    mapCachedDrefs.clear();
    DatarefsMayHaveChanged();
}
