// The plugin's one gateway to datarefs: the registry of plugin-owned datarefs (storage in plugin memory,
// served through accessors), reading and writing any dataref by name through a cache of the simulator's
// handles, and operands (a control-file field that is a number literal or a dataref name).
//
// Everything runs on the simulator's main thread; the globals are not locked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/TextUtils.h"
#include "core/XPLMInterface.h"

// One dataref this plugin registered: its storage (also the context its accessors receive) and the
// simulator's handle of the registration, kept together so the registration can be withdrawn before the
// storage goes away. The storage is heap-allocated once and never moves, whatever the vector does.
struct DrefRefcon {
    std::unique_ptr<double> ptrValue;
    XPLMDataRef drRegistration = nullptr;
    std::string strName;
    bool bPermanent = false;  // the plugin's own, registered at start: stays until stop whatever packages say
};

// Every dataref registered by this plugin, in registration order; released only at plugin stop.
extern std::vector<DrefRefcon> vctDrefRefcons;
// Name to handle, successful lookups only. Unknown names are never cached so that a dataref published later
// by another plugin is still found. A tree, so that thousands of names declared at once cost n log n to
// enter, and a lookup log n without allocating.
extern std::map<std::string, XPLMDataRef> mapCachedDrefs;

// The simulator's position (local metres) and heading of the object it is drawing, and its running time;
// looked up by RegisterPerObjTimeDataref for the per-object clock.
extern XPLMDataRef drObjX;
extern XPLMDataRef drObjY;
extern XPLMDataRef drObjZ;
extern XPLMDataRef drObjPSI;
extern XPLMDataRef drTime;

// Registers a writable dataref (int, float and double) with plugin storage starting at 0. A name that is
// live in the simulator (its own, another plugin's or one registered before) is shared, not shadowed:
// nothing is registered; nor is a name under sim/. An orphan (a registration withdrawn) is registered again
// and so revived. Between
// MarkPluginDatarefs and ResolveDeclaredDatarefs (the plugin's start) the name is only noted.
void RegisterDataref(std::string strName);

// Names under "sim/" are X-Plane's own: a plugin must never register one, since a registration of ours would
// shadow nothing and its writes would reach nothing in the simulator. RegisterDataref passes them over.
bool IsSimulatorOwnedName(const std::string& strName);
// The error for a package line that declares such a name; the line is refused.
std::string SimulatorOwnedNameMessage(const std::string& strKeyword, const std::string& strName);
// Registers the float dataref that gives every drawn object its own clock (running time plus an offset from
// the object's position and heading). Same sharing rule as RegisterDataref.
void RegisterPerObjTimeDataref(std::string strName);
// Plugin stop: withdraws every registration from the simulator, then frees its storage; names are
// registered at once again until the next MarkPluginDatarefs.
void DeleteAllDrefRefcons();
// Start: the datarefs registered so far are the plugin's own and stay until stop; those registered later
// belong to packages, and are held until ResolveDeclaredDatarefs.
void MarkPluginDatarefs();
// Enable: other plugins have published their datarefs now. Every held name is shared or registered, and
// later ones are at once.
void ResolveDeclaredDatarefs();
// Every name this plugin has registered with the simulator, in registration order.
std::vector<std::string> RegisteredDatarefNames();
// After packages were reloaded: withdraws every package registration whose name is not in vctKeep, so that a
// name no package declares any more is gone while a kept name keeps its registration and value.
void UnregisterPackageDatarefsExcept(const std::vector<std::string>& vctKeep);

// The simulator's handle for a name, or null. A known name is asked of the simulator once; a name it does not
// know is asked again only in a later DatarefGeneration.
XPLMDataRef GetDref(const std::string& strName);

// The storage of one of this plugin's own datarefs (registered by RegisterDataref) behind the simulator's
// handle, or null for any other handle. Valid until the next DatarefGeneration: a withdrawn registration
// starts one.
double* PlainStorageOf(XPLMDataRef drRef);

// Datarefs may have come or gone: another plugin published some (X-Plane says so), this plugin registered or
// withdrew some, or a second has passed. Names not found, and operands (datarefs/Operand.h), are looked up
// again at their next use.
void DatarefsMayHaveChanged();
// Counts DatarefsMayHaveChanged from 1 (0 is never a generation).
unsigned DatarefGeneration();
// Called every frame with the frame's length: once a second of them has passed, DatarefsMayHaveChanged.
void NoteDatarefTime(float fltElapsed);
// Reads a dataref by its richest scalar type (double, float, int); 0 for an unknown or non-scalar one.
double GetDatarefValue(const std::string& strName);
// The same read for a handle already found; null gives 0. Lets per-frame code read without copying a name.
double ReadDatarefValue(XPLMDataRef drRef);
// The read and write by richest scalar type for a handle whose types (XPLMGetDataRefTypes) are known, so
// that code holding both asks the simulator for the types once. No scalar type: reads 0, writes nothing.
double ReadDatarefAs(XPLMDataRef drRef, XPLMDataTypeID intTypes);
void WriteDatarefAs(XPLMDataRef drRef, XPLMDataTypeID intTypes, double dblValue);
// Writes a dataref by its richest scalar type; an unknown or non-scalar one is left alone.
void SetDatarefValue(const std::string& strName, double dblValue);
// A field of a control file: empty gives 0; starting with a digit, '.' or '!' it is a number literal
// (unparsable or out of range gives 0); anything else is a dataref name read as by GetDatarefValue.
double GetOperandValue(const std::string& strOperand);
// True when an operand is a number literal by the rule above (never a dataref name).
bool IsOperandLiteral(const std::string& strOperand);

// Accessors handed to the simulator; the context is the dataref's storage (a double).
int intReadDref(void* ptrRefcon);
void intWriteDref(void* ptrRefcon, int intValue);
float fltReadDref(void* ptrRefcon);
void fltWriteDref(void* ptrRefcon, float fltValue);
double dblReadDref(void* ptrRefcon);
void dblWriteDref(void* ptrRefcon, double dblValue);
float ReadPerObjTimeDref(void* ptrRefcon);
void WritePerObjTimeDref(void* ptrRefcon, float fltValue);

// Tests only: forgets every cached handle, since a test's simulator reset invalidates them.
void ClearDrefCacheForTests();
