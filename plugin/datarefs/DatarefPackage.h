// A package's Datarefs.tvo: the datarefs it declares and the VALUE, CAP and KEYFRAME commands it runs every
// frame while the package is active.
//
// While active, the simulator calls the per-frame loop with a context that lives on the heap (a FlightLoop
// owns both) and holds its own copy of the commands, so the package itself may be moved (a growing package
// list) without the simulator ever seeing a stale address. An active package cannot be copied
// (std::logic_error): one flight loop has one owner. Inactive packages copy freely; moving one onto an
// active package releases the loop it had.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/FlightLoop.h"
#include "core/XPLMInterface.h"
#include "datarefs/DREFOp.h"

class DiagnosticSink;

// What the per-frame loop works on; owned by the active package's FlightLoop, never moved while it exists.
struct DrefLoopContext {
    std::vector<DREFOp> vctCommands;
    std::vector<int> vctLines;  // the Datarefs.tvo line of each command, for its error; 0 unknown
    std::string strFile;        // the Datarefs.tvo read, for messages
    // Per command: its result was once no finite number and its line was named for it.
    std::vector<bool> vctNonFiniteTold = std::vector<bool>(vctCommands.size(), false);
};

class DatarefPackage {
  public:
    // Reads the file: declares (and registers) its datarefs and collects its commands. A file that cannot
    // be opened reads as empty. Throws std::invalid_argument / std::out_of_range naming the file, line and
    // field for a keyframe number that cannot be read. With a sink, findings go there instead and reading
    // goes on (see core/ReadDiagnostics.h).
    void Load(std::filesystem::path pathFile, bool bDebug, DiagnosticSink* ptrSink = nullptr);
    // The same reading from text in memory; strFileName names the file in messages.
    void LoadFromText(std::string_view strText, const std::string& strFileName, bool bDebug,
                      DiagnosticSink* ptrSink = nullptr);
    // Declares a name and registers it unless some dataref of that name exists already.
    void AddDataref(const std::string& strName);
    // intLine: the command's line in the file, named when the command fails while running.
    void AddCommand(DREFOp op, int intLine = 0);
    // Registers every declared name that is not live in the simulator (again, after a reload dropped it).
    void CreateDatarefs();
    // Starts the per-frame loop (only when there are commands); declared datarefs are made sure of first.
    void Activate();
    // Stops the per-frame loop; the datarefs keep their last values.
    void Deactivate();

    bool IsActive() const { return loopUpdate.IsLive(); }
    const std::vector<std::string>& DeclaredNames() const { return vctDrefNames; }
    const std::vector<DREFOp>& Commands() const { return vctCommands; }

  private:
    void EndKeyframeTable(DREFOp& opTable, bool bAtEndOfFile, int intLine);
    friend class DatarefsFileReader;

    // First, so that copying onto or from an active package fails before anything is copied.
    FlightLoop<DrefLoopContext> loopUpdate;  // live exactly while active
    std::vector<std::string> vctDrefNames;   // DREF lines in file order, duplicates kept
    std::vector<DREFOp> vctCommands;         // in file order
    std::vector<int> vctCommandLines;        // the line of each command
    std::string strFile;                     // the Datarefs.tvo read last
};

// The per-frame loop; the context is the active package's DrefLoopContext. Runs every command in order and
// asks to be called next frame. A command's error is its package's: the loop logs it with the file and line
// and stops itself, and the other packages go on. With the plugin's fatal error latched it does nothing.
float UpdateDrefsFlightLoop(float fltSinceLastCall, float fltSinceLastLoop, int intCounter, void* ptrRefcon);
