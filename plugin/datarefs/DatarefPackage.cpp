#include "datarefs/DatarefPackage.h"

#include <fstream>

#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/TextUtils.h"
#include "core/CallbackGuard.h"
#include "core/FatalError.h"
#include "datarefs/DatarefRegistry.h"

namespace {

const char* const kShortTableMessage = "Last Keyframe table didn't have at least 2 keyframes! Skipping.\n";

void LogCommand(const std::vector<std::string>& vctFields, bool bDebug, const std::string& strDescription) {
    Logger.Verbose(CombineTokensIntoString(vctFields, ','));
    if (bDebug) {
        Logger.Info(strDescription);
    }
}

}  // namespace

void DatarefPackage::AddDataref(const std::string& strName) {
    vctDrefNames.push_back(strName);
    RegisterDataref(strName);
}

void DatarefPackage::AddCommand(DREFOp op) {
    vctCommands.push_back(std::move(op));
}

void DatarefPackage::CreateDatarefs() {
    for (const std::string& strName : vctDrefNames) {
        if (GetDref(strName) == nullptr) {
            RegisterDataref(strName);
        }
    }
}

void DatarefPackage::EndKeyframeTable(DREFOp& opTable, bool bAtEndOfFile) {
    if (opTable.vctKeyframes.size() < 2) {
        if (bAtEndOfFile) {
            Logger.Verbose(kShortTableMessage);
        } else {
            Logger.Warning(kShortTableMessage);
        }
    } else {
        AddCommand(std::move(opTable));
    }
    opTable = DREFOp();
}

void DatarefPackage::Load(std::filesystem::path pathFile, bool bDebug) {
    std::ifstream file(pathFile);
    DREFOp opTable;
    bool bTableOpen = false;
    std::string strRawLine;
    while (file && std::getline(file, strRawLine)) {
        const std::vector<std::string> vctFields = TokenizeString(CutAtLineEnd(strRawLine), {','});
        if (vctFields.empty() || vctFields[0][0] == '#') {
            continue;  // comments and empty lines keep an open table open
        }
        const std::string& strKey = vctFields[0];
        const std::size_t ulCount = vctFields.size();
        if (bTableOpen && strKey != "KV") {
            EndKeyframeTable(opTable, false);
            bTableOpen = false;
        }
        if (strKey == "DREF" && (ulCount == 2 || ulCount == 3)) {
            LogCommand(vctFields, bDebug, "DREF (create dataref) command Dref name: " + vctFields[1] + "\n");
            AddDataref(vctFields[1]);
        } else if (strKey == "VALUE" && (ulCount == 5 || ulCount == 6)) {
            // The six-field form carries one unused field before the operation.
            const std::size_t ulOp = ulCount == 5 ? 3 : 4;
            LogCommand(vctFields, bDebug,
                       "VALUE (continous set value) command Name of Dref to set value: " + vctFields[1] +
                           " Operand 1: " + vctFields[2] + " Operation to perform: " + vctFields[ulOp] +
                           " Operand 2: " + vctFields[ulOp + 1]);
            AddCommand(
                DREFOp(DREFOp::Value, vctFields[1], vctFields[2], vctFields[ulOp], vctFields[ulOp + 1]));
        } else if (strKey == "CAP" && ulCount == 4) {
            LogCommand(vctFields, bDebug,
                       "CAP (constrain) command Target Dref: " + vctFields[1] +
                           " Min value operand: " + vctFields[2] + " Max value operand: " + vctFields[3]);
            AddCommand(DREFOp(DREFOp::Cap, vctFields[1], vctFields[2], vctFields[3]));
        } else if (strKey == "KEYFRAME" && ulCount == 3) {
            LogCommand(vctFields, bDebug,
                       "KEYFRAME (keyframe table) command Target Dref: " + vctFields[1] +
                           " Keyframe To Dref: " + vctFields[2]);
            opTable = DREFOp(DREFOp::Keyframe, vctFields[1], vctFields[2]);
            bTableOpen = true;
        } else if (strKey == "KV" && ulCount == 3) {
            if (!bTableOpen) {
                Logger.Verbose("KV command encountered for keyframe table, but no active keyframe table!\n");
                continue;
            }
            LogCommand(vctFields, bDebug,
                       "KV (keyframe value) command Keyframe Value: " + vctFields[1] +
                           " Target Value: " + vctFields[2]);
            const float fltKey = StrToFloat(vctFields[1]);
            const float fltValue = StrToFloat(vctFields[2]);
            opTable.vctKeyframes.push_back({fltKey, fltValue});
        }
    }
    if (bTableOpen) {
        EndKeyframeTable(opTable, true);
    }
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
    if (loopUpdate.Create(UpdateDrefsFlightLoop, DrefLoopContext{vctCommands})) {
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
            const DrefLoopContext& context = *FlightLoop<DrefLoopContext>::FromRefcon(ptrRefcon);
            for (const DREFOp& op : context.vctCommands) {
                op.Run();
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
