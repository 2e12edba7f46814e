#include "datarefs/DatarefPackage.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/FieldBuffer.h"
#include "common/Logging.h"
#include "common/TextFile.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "core/CallbackGuard.h"
#include "core/FatalError.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"

namespace {

const char* const kShortTableMessage = "Last Keyframe table didn't have at least 2 keyframes! Skipping.\n";

// The echo and the description are built only when someone reads them: most packages are read with
// neither a verbose log nor the debug flag.
template <typename Describe>
void LogCommand(const std::vector<std::string>& vctFields, bool bDebug, Describe describe) {
    if (Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose(CombineTokensIntoString(vctFields, ','));
    }
    if (bDebug) {
        Logger.Info(describe());
    }
}

// A command that failed while running: its package's commands stop, named by file and line, since the
// fault lies in that package's data (a keyframe input that reads no number).
void ReportFailedCommand(const DrefLoopContext& context, std::size_t ulCommand, const char* chrWhat) {
    const int intLine = ulCommand < context.vctLines.size() ? context.vctLines[ulCommand] : 0;
    Logger.Error(PlaceText(context.strFile, intLine,
                           std::string("the dataref command of this line failed (") + chrWhat +
                               "); this package's dataref commands stop until it is activated again, the "
                               "other packages go on"));
}

// Once per command: its result was no finite number, which the simulator must never be given.
void TellNonFiniteResult(DrefLoopContext& context, std::size_t ulCommand) {
    if (context.vctNonFiniteTold.at(ulCommand)) {
        return;
    }
    context.vctNonFiniteTold[ulCommand] = true;
    const int intLine = ulCommand < context.vctLines.size() ? context.vctLines[ulCommand] : 0;
    Logger.Error(PlaceText(context.strFile, intLine,
                           "the value for " + context.vctCommands[ulCommand].strTarget +
                               " is not a finite number (an operand that is infinite or not a number, a "
                               "remainder by 0, a power or product beyond range); the dataref keeps its last "
                               "value"));
}

}  // namespace

void DatarefPackage::AddDataref(const std::string& strName) {
    // The name is kept even when RegisterDataref finds it already known, so CreateDatarefs can
    // register it later should that other dataref be gone.
    vctDrefNames.push_back(strName);
    RegisterDataref(strName);
}

void DatarefPackage::AddCommand(DREFOp op, int intLine) {
    vctCommands.push_back(std::move(op));
    vctCommandLines.push_back(intLine);
}

void DatarefPackage::CreateDatarefs() {
    for (const std::string& strName : vctDrefNames) {
        RegisterDataref(strName);
    }
}

void DatarefPackage::EndKeyframeTable(DREFOp& opTable, bool bAtEndOfFile, int intLine) {
    if (opTable.vctKeyframes.size() < 2) {
        if (bAtEndOfFile) {
            Logger.Verbose(kShortTableMessage);
        } else {
            Logger.Warning(kShortTableMessage);
        }
    } else {
        AddCommand(std::move(opTable), intLine);
    }
    opTable = DREFOp();
}

// One reading of a Datarefs.tvo. Without a sink a malformed keyframe number ends reading with an error that
// names the place; with one, every finding is reported and reading goes on, including what the plugin
// passes over in silence (unknown commands, wrong field counts, KV lines outside a table, short or
// descending tables, operations that always give 0).
class DatarefsFileReader {
  public:
    DatarefsFileReader(DatarefPackage& package, const std::string& strFile, bool bDebug,
                       DiagnosticSink* ptrSink)
        : package(package), strFile(strFile), bDebug(bDebug), ptrSink(ptrSink) {}

    void ReadLine(std::string_view strRawLine, int intLineNumber);
    void EndOfFile();

  private:
    void HandleLine(const std::vector<std::string>& vctFields);
    void EndTable(bool bAtEndOfFile);
    void CheckUnhandled(const std::vector<std::string>& vctFields) const;
    void CheckOperation(const std::string& strOperation) const;
    void CheckCapBounds(const std::string& strMin, const std::string& strMax) const;
    void RefuseSimulatorName(const std::string& strName) const {
        const std::string strMessage = SimulatorOwnedNameMessage("DREF", strName);
        if (ptrSink != nullptr) {
            ptrSink->Error(strFile, intLine, strMessage);
        } else {
            Logger.Error(PlaceText(strFile, intLine, strMessage));
        }
    }
    void NoteTarget(const std::string& strName) const {
        if (ptrSink != nullptr) {
            ptrSink->NoteDatarefTarget(strFile, intLine, strName);
        }
    }
    void NoteOperand(const std::string& strOperand) const {
        if (ptrSink != nullptr && !IsOperandLiteral(strOperand)) {
            ptrSink->NoteDatarefOperand(strFile, intLine, strOperand);
        }
    }

    DatarefPackage& package;
    const std::string& strFile;
    bool bDebug;
    DiagnosticSink* ptrSink;
    int intLine = 0;
    DREFOp opTable;
    bool bTableOpen = false;
    int intTableLine = 0;  // the KEYFRAME line of the open table
    FieldBuffer fields;    // of the line at hand
    IgnoredLines ignored;  // for the plugin's log
};

void DatarefsFileReader::ReadLine(std::string_view strRawLine, int intLineNumber) {
    intLine = intLineNumber;
    const std::vector<std::string>& vctFields = fields.Split(CutAtLineEnd(strRawLine), ',');
    if (vctFields.empty() || vctFields[0][0] == '#') {
        return;  // comments and empty lines keep an open table open
    }
    // The table is closed before the new line is handled, so its command lands ahead of that
    // line's and file order holds. An unknown keyword closes it too, while a KV line with a wrong
    // field count leaves it open.
    if (bTableOpen && vctFields[0] != "KV") {
        EndTable(false);
    }
    if (ptrSink == nullptr) {
        HandleLine(vctFields);
        return;
    }
    // A line with a bad number adds nothing, but reading continues and an open table stays open,
    // short of that one keyframe.
    try {
        HandleLine(vctFields);
    } catch (const PlacedError& error) {
        ptrSink->Report(error.AsDiagnostic());
    }
}

void DatarefsFileReader::HandleLine(const std::vector<std::string>& vctFields) {
    const std::string& strKey = vctFields[0];
    const std::size_t ulCount = vctFields.size();
    if (strKey == "DREF" && (ulCount == 2 || ulCount == 3)) {
        LogCommand(vctFields, bDebug,
                   [&] { return "DREF (create dataref) command Dref name: " + vctFields[1] + "\n"; });
        if (IsSimulatorOwnedName(vctFields[1])) {
            RefuseSimulatorName(vctFields[1]);
            return;
        }
        package.AddDataref(vctFields[1]);
    } else if (strKey == "VALUE" && (ulCount == 5 || ulCount == 6)) {
        // The six-field form carries one unused field before the operation.
        const std::size_t ulOp = ulCount == 5 ? 3 : 4;
        LogCommand(vctFields, bDebug, [&] {
            return "VALUE (continous set value) command Name of Dref to set value: " + vctFields[1] +
                   " Operand 1: " + vctFields[2] + " Operation to perform: " + vctFields[ulOp] +
                   " Operand 2: " + vctFields[ulOp + 1];
        });
        if (ptrSink != nullptr) {
            ptrSink->NoteDatarefTarget(strFile, intLine, vctFields[1]);
            NoteOperand(vctFields[1]);
            NoteOperand(vctFields[2]);
            NoteOperand(vctFields[ulOp + 1]);
            CheckOperation(vctFields[ulOp]);
        }
        package.AddCommand(
            DREFOp(DREFOp::Value, vctFields[1], vctFields[2], vctFields[ulOp], vctFields[ulOp + 1]), intLine);
    } else if (strKey == "CAP" && ulCount == 4) {
        LogCommand(vctFields, bDebug, [&] {
            return "CAP (constrain) command Target Dref: " + vctFields[1] +
                   " Min value operand: " + vctFields[2] + " Max value operand: " + vctFields[3];
        });
        NoteTarget(vctFields[1]);
        NoteOperand(vctFields[1]);
        NoteOperand(vctFields[2]);
        NoteOperand(vctFields[3]);
        if (ptrSink != nullptr) {
            CheckCapBounds(vctFields[2], vctFields[3]);
        }
        package.AddCommand(DREFOp(DREFOp::Cap, vctFields[1], vctFields[2], vctFields[3]), intLine);
    } else if (strKey == "KEYFRAME" && ulCount == 3) {
        LogCommand(vctFields, bDebug, [&] {
            return "KEYFRAME (keyframe table) command Target Dref: " + vctFields[1] +
                   " Keyframe To Dref: " + vctFields[2];
        });
        NoteTarget(vctFields[1]);
        NoteOperand(vctFields[1]);
        NoteOperand(vctFields[2]);
        opTable = DREFOp(DREFOp::Keyframe, vctFields[1], vctFields[2]);
        bTableOpen = true;
        intTableLine = intLine;
    } else if (strKey == "KV" && ulCount == 3) {
        if (!bTableOpen) {
            Logger.Verbose("KV command encountered for keyframe table, but no active keyframe table!\n");
            if (ptrSink != nullptr) {
                ptrSink->Error(strFile, intLine, "KV: outside a keyframe table (no KEYFRAME line before it)");
            } else {
                ignored.Add(intLine);
            }
            return;
        }
        LogCommand(vctFields, bDebug, [&] {
            return "KV (keyframe value) command Keyframe Value: " + vctFields[1] +
                   " Target Value: " + vctFields[2];
        });
        const LinePlace place{strFile, intLine, strKey};
        const float fltKey = ReadFloatField(place, vctFields[1], "key");
        const float fltValue = ReadFloatField(place, vctFields[2], "value");
        if (ptrSink != nullptr && !opTable.vctKeyframes.empty() && fltKey < opTable.vctKeyframes.back().key) {
            ptrSink->Error(
                strFile, intLine,
                "KV: key " + QuoteField(vctFields[1]) + " is below the key before it; keys must ascend");
        }
        opTable.vctKeyframes.push_back({fltKey, fltValue});
    } else if (ptrSink != nullptr) {
        CheckUnhandled(vctFields);
    } else {
        ignored.Add(intLine);
    }
}

void DatarefsFileReader::EndTable(bool bAtEndOfFile) {
    if (ptrSink != nullptr && opTable.vctKeyframes.size() < 2) {
        ptrSink->Error(strFile, intTableLine,
                       "KEYFRAME: the table has " + std::to_string(opTable.vctKeyframes.size()) +
                           " keyframe(s); it needs at least 2 and is dropped");
    }
    package.EndKeyframeTable(opTable, bAtEndOfFile, intTableLine);
    bTableOpen = false;
}

void DatarefsFileReader::EndOfFile() {
    if (bTableOpen) {
        EndTable(true);
    }
    if (ptrSink == nullptr) {
        ignored.Report(strFile);
    }
}

void DatarefsFileReader::CheckUnhandled(const std::vector<std::string>& vctFields) const {
    // HandleLine has already taken every line with an accepted field count, so a keyword found
    // here can only have a wrong one. The counts repeat the conditions in HandleLine and must
    // change together with them.
    static const std::pair<const char*, const char*> kCounts[] = {
        {"DREF", "2 or 3"}, {"VALUE", "5 or 6"}, {"CAP", "4"}, {"KEYFRAME", "3"}, {"KV", "3"}};
    for (const auto& entry : kCounts) {
        if (vctFields[0] == entry.first) {
            ptrSink->Error(strFile, intLine,
                           vctFields[0] + ": takes " + entry.second +
                               " fields (the keyword included), found " + std::to_string(vctFields.size()) +
                               "; the line is ignored");
            return;
        }
    }
    ptrSink->Error(strFile, intLine, "unknown command " + QuoteField(vctFields[0]) + "; the line is ignored");
}

void DatarefsFileReader::CheckOperation(const std::string& strOperation) const {
    const std::string_view strKnown = "+-*/%^";
    // The set mirrors the cases of DREFOp::Apply. Only the first character is compared, so "+x"
    // passes as an addition; an empty operation yields the terminating NUL, which is not in the
    // set, and is reported.
    if (strKnown.find(strOperation[0]) == std::string_view::npos) {
        ptrSink->Error(strFile, intLine,
                       "VALUE: operation " + QuoteField(strOperation) +
                           " does not start with one of + - * / % ^; the result is always 0");
    }
}

// Bounds written as numbers the wrong way round: the result is always the minimum.
void DatarefsFileReader::CheckCapBounds(const std::string& strMin, const std::string& strMax) const {
    if (!IsOperandLiteral(strMin) || !IsOperandLiteral(strMax)) {
        return;
    }
    if (GetOperandValue(strMin) > GetOperandValue(strMax)) {
        ptrSink->Error(strFile, intLine,
                       "CAP: the minimum " + QuoteField(strMin) + " is above the maximum " +
                           QuoteField(strMax) + "; the result is always the minimum (swapped?)");
    }
}

void DatarefPackage::Load(std::filesystem::path pathFile, bool bDebug, DiagnosticSink* ptrSink) {
    const TextFile file = ReadTextFile(pathFile);
    ReportUnreadableFile(file, Utf8FromPath(pathFile), ptrSink);
    LoadFromText(file.strText, Utf8FromPath(pathFile), bDebug, ptrSink);
}

void DatarefPackage::LoadFromText(std::string_view strText, const std::string& strFileName, bool bDebug,
                                  DiagnosticSink* ptrSink) {
    strFile = strFileName;
    DatarefsFileReader reader(*this, strFileName, bDebug, ptrSink);
    LineCursor lines(strText);
    std::string_view strLine;
    while (lines.Next(strLine)) {
        reader.ReadLine(strLine, lines.LineNumber());
    }
    reader.EndOfFile();
    CreateDatarefs();
}

void DatarefPackage::Activate() {
    if (IsActive()) {
        return;
    }
    CreateDatarefs();
    if (vctCommands.empty()) {
        return;
    }
    if (loopUpdate.Create(UpdateDrefsFlightLoop, DrefLoopContext{vctCommands, vctCommandLines, strFile})) {
        loopUpdate.Schedule(-1.0f, true);
    }
}

void DatarefPackage::Deactivate() {
    loopUpdate.Destroy();
}

float UpdateDrefsFlightLoop(float, float, int, void* ptrRefcon) {
    return GuardedCall(
        0.0f,
        [ptrRefcon] {
            if (boolFatalError) {
                return 0.0f;
            }
            DrefLoopContext* context = FlightLoop<DrefLoopContext>::FromRefcon(ptrRefcon);
            if (context == nullptr) {
                throw std::logic_error("the dataref loop's context names no package");
            }
            for (std::size_t i = 0; i < context->vctCommands.size(); ++i) {
                try {
                    if (!context->vctCommands[i].Run()) {
                        TellNonFiniteResult(*context, i);
                    }
                } catch (const std::exception& error) {
                    ReportFailedCommand(*context, i, error.what());
                    return 0.0f;  // this package's commands stop; the other packages' loops go on
                }
            }
            return -1.0f;
        },
        [](const char*) {
            boolFatalError = true;  // first: the plugin stops even when the logging fails
            Logger.Fatal(
                "An error has occured in the Dataref update flight loop for Datarefs.tvo, plugin will no "
                "longer function.");
        });
}
