import re
def sub(p, old, new, count=1):
    s=open(p).read()
    if old not in s:
        raise SystemExit("not found in %s: %r" % (p, old[:80]))
    s=s.replace(old, new, count)
    open(p,'w').write(s)

# SceneryPackage
p='plugin/core/SceneryPackage.h'
sub(p, '''    std::string strPath;  // the folder argument unchanged''', '''    std::string strPath;  // the folder argument unchanged
    std::string strSubFolder;  // the sub-path argument unchanged: empty for an ordinary package''')
p='plugin/core/SceneryPackage.cpp'
sub(p, '''    strPath = strFolder;
''', '''    strPath = strFolder;
    strSubFolder = strSubPath;
''')
sub(p, '''std::string ReadPositionalField(std::istream& in, const std::string& strInitPath, int intLineNumber) {
''', '''std::string ReadPositionalField(std::istream& in, const std::string& strInitPath, int intLineNumber) {
    CurrentReadPosition().intLine = intLineNumber;
''')
sub(p, '''                                    int intLineNumber, int& intPrimeTime) {
''', '''                                    int intLineNumber, int& intPrimeTime) {
    CurrentReadPosition().intLine = intLineNumber;
''')
s=open(p).read()
i=s.index('bool SceneryPackage::ReadInitFile(')
j=s.index('{', i)+1
s=s[:j]+'\n    StartReading(strInitPath);'+s[j:]
s=s.replace('#include "common/Logging.h"\n', '#include "common/Logging.h"\n#include "common/ReadPosition.h"\n',1)
open(p,'w').write(s)

# Readers
p='plugin/objects/ObjectPackageLoad.cpp'
sub(p, '''    std::ifstream file(path);
    ObjectsFileReader reader(*this, bDebug);''', '''    std::ifstream file(path);
    StartReading(path.string());
    ObjectsFileReader reader(*this, bDebug);''')
sub(p, '''        std::getline(file, strLine);
        // CR LF''', '''        std::getline(file, strLine);
        ++CurrentReadPosition().intLine;
        // CR LF''')
s=open(p).read(); s=re.sub(r'(#include "[^"]+"\n)', r'\1#include "common/ReadPosition.h"\n', s, 1); open(p,'w').write(s)
p='plugin/datarefs/DatarefPackage.cpp'
sub(p, '''    std::ifstream file(pathFile);
    DREFOp opTable;''', '''    std::ifstream file(pathFile);
    StartReading(pathFile.string());
    DREFOp opTable;''')
sub(p, '''    while (file && std::getline(file, strRawLine)) {
        const std::vector<std::string> vctFields''', '''    while (file && std::getline(file, strRawLine)) {
        ++CurrentReadPosition().intLine;
        const std::vector<std::string> vctFields''')
s=open(p).read(); s=re.sub(r'(#include "[^"]+"\n)', r'\1#include "common/ReadPosition.h"\n', s, 1); open(p,'w').write(s)
p='plugin/pcl/PCL.cpp'
sub(p, '''    std::ifstream file(pathFile);
    std::string strRawLine;
    while (file && std::getline(file, strRawLine)) {
''', '''    std::ifstream file(pathFile);
    StartReading(pathFile.string());
    std::string strRawLine;
    while (file && std::getline(file, strRawLine)) {
        ++CurrentReadPosition().intLine;
''')
s=open(p).read(); s=re.sub(r'(#include "[^"]+"\n)', r'\1#include "common/ReadPosition.h"\n', s, 1); open(p,'w').write(s)

# Discovery
p='plugin/core/SceneryDiscovery.h'
sub(p, '''void LoadSceneries();''', '''void LoadSceneries();
// The same scan into vctOut instead of the package list. vctTried gets the folder of every package whose
// construction was attempted, loaded or not, so that a caller can tell a package that failed to load from
// one that is gone.
void LoadSceneriesInto(std::vector<SceneryPackage>& vctOut, std::vector<std::string>& vctTried);''')
p='plugin/core/SceneryDiscovery.cpp'
sub(p, '''std::vector<SceneryPackage> vctSpEnabledSceneries;

namespace {
''', '''std::vector<SceneryPackage> vctSpEnabledSceneries;

namespace {

// Where a scan puts what it finds: the package list, unless a rescan asked for other lists.
std::vector<SceneryPackage>* pvctScanTarget = &vctSpEnabledSceneries;
std::vector<std::string>* pvctScanTried = nullptr;

void NoteTried(const std::string& strFolder) {
    if (pvctScanTried != nullptr) {
        pvctScanTried->push_back(strFolder);
    }
}
''')
sub(p, '''        vctSpEnabledSceneries.push_back(package);''', '''        pvctScanTarget->push_back(package);''')
sub(p, '''    Logger.Info("Loading TVO files for package " + strEntry);
    try {''', '''    Logger.Info("Loading TVO files for package " + strEntry);
    NoteTried(strFolder);
    try {''')
sub(p, '''    Logger.Info("Loading TVO files for sub package " + strSubFolder);
''', '''    Logger.Info("Loading TVO files for sub package " + strSubFolder);
    NoteTried(strSubFolder);
''')
s=open(p).read()
s += '''
void LoadSceneriesInto(std::vector<SceneryPackage>& vctOut, std::vector<std::string>& vctTried) {
    struct Restore {
        ~Restore() {
            pvctScanTarget = &vctSpEnabledSceneries;
            pvctScanTried = nullptr;
        }
    } restore;
    pvctScanTarget = &vctOut;
    pvctScanTried = &vctTried;
    LoadSceneries();
}
'''
s=s.replace('''void LoadSceneries() {
    for (fs::directory_iterator''','''void LoadSceneries() {
    for (fs::directory_iterator''')
open(p,'w').write(s)

# Registry
p='plugin/datarefs/DatarefRegistry.h'
sub(p, '''    std::unique_ptr<double> ptrValue;
    XPLMDataRef drRegistration = nullptr;
};''', '''    std::unique_ptr<double> ptrValue;
    XPLMDataRef drRegistration = nullptr;
    std::string strName;
    bool bPermanent = false;  // the plugin's own, registered at start: stays until stop
};''')
sub(p, '''// Plugin stop: withdraws every registration from the simulator, then frees its storage.
void DeleteAllDrefRefcons();''', '''// Plugin stop: withdraws every registration from the simulator, then frees its storage.
void DeleteAllDrefRefcons();
// Start: the datarefs registered so far are the plugin's own and stay until stop, whatever packages
// declare; those registered later belong to packages.
void MarkPluginDatarefs();
// Every name this plugin registered (the simulator took it), in registration order.
std::vector<std::string> RegisteredDatarefNames();
// After packages were reloaded: withdraws every package registration whose name is not in vctKeep, so a
// name no package declares any more is gone, and a kept name keeps its registration and value.
void UnregisterPackageDatarefsExcept(const std::vector<std::string>& vctKeep);''')
p='plugin/datarefs/DatarefRegistry.cpp'
sub(p, '''    vctDrefRefcons.push_back(DrefRefcon{std::move(ptrValue), dr});''', '''    vctDrefRefcons.push_back(DrefRefcon{std::move(ptrValue), dr, strName, false});''')
sub(p, '''XPLMDataRef GetDref(const std::string& strName) {''', '''namespace {

// The cached handles of a registration die with it.
void Withdraw(DrefRefcon& refcon) {
    if (refcon.drRegistration == nullptr) {
        return;
    }
    XPLMUnregisterDataAccessor(refcon.drRegistration);
    const XPLMDataRef drGone = refcon.drRegistration;
    vctCachedDrefs.erase(std::remove_if(vctCachedDrefs.begin(), vctCachedDrefs.end(),
                                        [drGone](const DumbPair<std::string, XPLMDataRef>& pair) {
                                            return pair.value == drGone;
                                        }),
                         vctCachedDrefs.end());
    refcon.drRegistration = nullptr;
}

}  // namespace

void MarkPluginDatarefs() {
    for (DrefRefcon& refcon : vctDrefRefcons) {
        refcon.bPermanent = true;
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
    auto itEnd = std::remove_if(vctDrefRefcons.begin(), vctDrefRefcons.end(), [&vctSorted](DrefRefcon& refcon) {
        if (refcon.bPermanent || std::binary_search(vctSorted.begin(), vctSorted.end(), refcon.strName)) {
            return false;
        }
        Withdraw(refcon);
        return true;
    });
    vctDrefRefcons.erase(itEnd, vctDrefRefcons.end());
}

XPLMDataRef GetDref(const std::string& strName) {''')

# Prefs
p='plugin/core/PluginPrefs.h'
sub(p, '''extern bool PREF_bDebug;''', '''extern bool PREF_bReload;           // watch every package's files and reload on change (RELOAD,TRUE)
extern bool PREF_bDebug;''')
p='plugin/core/PluginPrefs.cpp'
sub(p, '''bool PREF_bDebug = false;''', '''bool PREF_bDebug = false;
bool PREF_bReload = false;''')
sub(p, '''    } else if (strKey == "DEBUG") {''', '''    } else if (strKey == "RELOAD") {
        PREF_bReload = strValue == "TRUE";
        Logger.Info(PREF_bReload ? "Reload on change active" : "Reload on change inactive");
    } else if (strKey == "DEBUG") {''')
sub(p, '''    PREF_bDebug = false;
''', '''    PREF_bDebug = false;
    PREF_bReload = false;
''')

# tarvelo.cpp
p='plugin/core/tarvelo.cpp'
sub(p, '''#include "core/FatalError.h"''', '''#include "core/FatalError.h"
#include "core/LiveEditing.h"''')
sub(p, '''    try {
        RegisterObjectDatarefs();
    } catch''', '''    try {
        RegisterObjectDatarefs();
        MarkPluginDatarefs();
    } catch''')
sub(p, '''void ReleaseEverything() {
    TryActivateLoop.Destroy();''', '''void ReleaseEverything() {
    liveEditing.Stop();
    TryActivateLoop.Destroy();''')
sub(p, '''int Start(char* outName''', '''void StartLiveEditing() {
    try {
        liveEditing.Start();
    } catch (...) {
        Logger.Info("An error occured while registering the reload command; tvo/reload_scenery will not work.");
    }
}

int Start(char* outName''')
sub(p, '''    StartPttCommand();
    return 1;''', '''    StartPttCommand();
    StartLiveEditing();
    return 1;''')
sub(p, '''int Enable() {''', '''// A reload that finds packages where there were none starts the activation loop, as an enable does.
void WakeActivationLoop() {
    ScheduleActivationLoop(-1.0f);
}

int Enable() {''')
sub(p, '''            TryActivateAllPackages();
        }
    }
    return 1;
}''', '''            TryActivateAllPackages();
        }
    }
    liveEditing.Enable(WakeActivationLoop);
    return 1;
}''')
sub(p, '''    boolFatalError = false;
    ScheduleActivationLoop(0.0f);''', '''    boolFatalError = false;
    liveEditing.Disable();
    ScheduleActivationLoop(0.0f);''')
sub(p, '''float TryActivateCallback(float, float, int, void*) {
    return GuardedCall(
        0.0f,
        [] {
            if (boolFatalError) {
                return 0.0f;
            }
            TryActivateAllPackages();''', '''float TryActivateCallback(float fltSinceLastCall, float, int, void*) {
    return GuardedCall(
        0.0f,
        [fltSinceLastCall] {
            if (boolFatalError) {
                return 0.0f;
            }
            // Browsers and package watching first, so that a reloaded package is activated in this pass.
            liveEditing.OnFrame(fltSinceLastCall);
            if (boolFatalError) {
                return 0.0f;
            }
            TryActivateAllPackages();''')
sub(p, '''    return GuardedCall(0, Enable, [](const char*) {
        boolFatalError = false;''', '''    return GuardedCall(0, Enable, [](const char*) {
        boolFatalError = false;
        // A refused enable is not followed by a disable: release what this one acquired.
        liveEditing.Disable();''')

# Lifecycle soak: the reload command's handler is the enabled plugin's; nobody listens for push-to-talk.
p='tests/LifecycleSoakTest.cpp'
sub(p, '''    ASSERT_EQ(c.instancesLive, 0) << strWhere;
    ASSERT_EQ(c.commandHandlersLive, 0) << strWhere;
    ASSERT_EQ(c.flightLoopsLive, 1) << strWhere << ": only the activation loop";
}''', '''    ASSERT_EQ(c.instancesLive, 0) << strWhere;
    // The reload command's handler belongs to the enabled plugin; nobody listens for push-to-talk.
    ASSERT_EQ(simhost::CommandHandlerCount("tvo/ptt_for_lights"), 0) << strWhere;
    ASSERT_EQ(simhost::CommandHandlerCount("sim/operation/contact_atc_ptt"), 0) << strWhere;
    ASSERT_EQ(c.flightLoopsLive, 1) << strWhere << ": only the activation loop";
}''')
sub(p, '''        totals.intStepsListening += simhost::GetCounts().commandHandlersLive > 0 ? 1 : 0;''', '''        totals.intStepsListening += simhost::CommandHandlerCount("tvo/ptt_for_lights") > 0 ? 1 : 0;''')
