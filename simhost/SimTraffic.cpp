#include "simhost/SimTraffic.h"

#include <cmath>
#include <fstream>

#include "common/NumParse.h"
#include "common/TextUtils.h"
#include "common/Utf8Path.h"
#include "simhost/SimHost.h"
#include "simhost/SimState.h"

namespace {

constexpr int kTcasSlots = 63;  // 1 to 63
constexpr int kMultiplayerSlots = 19;
// Below this height an aircraft's weight is on its wheels, metres; below the other its gear is down.
constexpr double kOnWheels = 0.5;
constexpr double kGearDownBelow = 300.0;
const char* const kTcas = "sim/cockpit2/tcas/targets/";

bool ParseField(const std::string& strField, double& dblValue) {
    const std::string text = TrimWhitespace(strField);
    std::size_t consumed = 0;
    try {
        dblValue = StrToDouble(text, &consumed);
    } catch (const std::exception&) {
        return false;
    }
    return !text.empty() && consumed == text.size() && std::isfinite(dblValue);
}

bool ParseRow(const std::vector<std::string>& fields, std::string* strId, SimTraffic::Row* row) {
    if (fields.size() != 6 && fields.size() != 7) {
        return false;
    }
    *strId = TrimWhitespace(fields[1]);
    return !strId->empty() && ParseField(fields[0], row->dblSeconds) && ParseField(fields[2], row->dblLat) &&
           ParseField(fields[3], row->dblLon) && ParseField(fields[4], row->dblHeading) &&
           ParseField(fields[5], row->dblAgl) && (fields.size() == 6 || ParseField(fields[6], row->dblSpan));
}

void CheckRow(const SimTraffic::Row& row, const std::string& where) {
    if (row.dblAgl < 0.0 || row.dblSpan < 0.0) {
        throw SimTrafficError(where + ": the height above the ground and the span must not be negative");
    }
    if (std::fabs(row.dblLat) > 90.0 || std::fabs(row.dblLon) > 180.0) {
        throw SimTrafficError(where + ": position is not on the earth");
    }
}

// Where an aircraft is at a time, with its velocity (metres a second, x east and z south); false when it is
// not there.
bool Where(const SimTraffic::Aircraft& aircraft, double dblSeconds, SimTraffic::Row* row, double* dblVx,
           double* dblVz) {
    const std::vector<SimTraffic::Row>& rows = aircraft.vctRows;
    if (dblSeconds < rows.front().dblSeconds || dblSeconds > rows.back().dblSeconds) {
        return false;
    }
    std::size_t i = 1;
    while (i < rows.size() && rows[i].dblSeconds < dblSeconds) {
        ++i;
    }
    *dblVx = 0.0;
    *dblVz = 0.0;
    if (i >= rows.size()) {
        *row = rows.back();
        return true;
    }
    const SimTraffic::Row& a = rows[i - 1];
    const SimTraffic::Row& b = rows[i];
    const double dblSpan = b.dblSeconds - a.dblSeconds;
    const double t = dblSpan > 0.0 ? (dblSeconds - a.dblSeconds) / dblSpan : 1.0;
    *row = a;
    row->dblSeconds = dblSeconds;
    row->dblLat = a.dblLat + (b.dblLat - a.dblLat) * t;
    row->dblLon = a.dblLon + (b.dblLon - a.dblLon) * t;
    row->dblAgl = a.dblAgl + (b.dblAgl - a.dblAgl) * t;
    row->dblHeading = t < 1.0 ? a.dblHeading : b.dblHeading;
    if (dblSpan > 0.0) {
        double ax = 0.0, ay = 0.0, az = 0.0, bx = 0.0, by = 0.0, bz = 0.0;
        XPLMWorldToLocal(a.dblLat, a.dblLon, 0.0, &ax, &ay, &az);
        XPLMWorldToLocal(b.dblLat, b.dblLon, 0.0, &bx, &by, &bz);
        *dblVx = (bx - ax) / dblSpan;
        *dblVz = (bz - az) / dblSpan;
    }
    return true;
}

void PublishTcas(int intSlot, bool bThere, const SimTraffic::Row& row, double x, double y, double z,
                 double vx, double vz) {
    const auto set = [intSlot](const char* szName, double dblValue) {
        simhost::SetDatarefElement(std::string(kTcas) + szName, intSlot, dblValue);
    };
    set("modeS_id", bThere ? 0xA00000 + intSlot : 0);
    set("position/x", x);
    set("position/y", y);
    set("position/z", z);
    set("position/vx", vx);
    set("position/vz", vz);
    set("position/psi", row.dblHeading);
    set("position/lat", row.dblLat);
    set("position/lon", row.dblLon);
    set("position/ele", y);
    set("position/weight_on_wheels", bThere && row.dblAgl < kOnWheels ? 1 : 0);
    set("wake/wing_span_m", row.dblSpan);
}

void PublishMultiplayer(int intPlane, bool bThere, const SimTraffic::Row& row, double x, double y, double z,
                        double vx, double vz) {
    const std::string prefix = "sim/multiplayer/position/plane" + std::to_string(intPlane);
    // A slot no aircraft uses lies at the local origin with its gear up, as the stand-in starts it.
    simhost::SetDataref(prefix + "_x", bThere ? x : 0.0);
    simhost::SetDataref(prefix + "_y", bThere ? y : 0.0);
    simhost::SetDataref(prefix + "_z", bThere ? z : 0.0);
    simhost::SetDataref(prefix + "_v_x", bThere ? vx : 0.0);
    simhost::SetDataref(prefix + "_v_z", bThere ? vz : 0.0);
    simhost::SetDataref(prefix + "_psi", row.dblHeading);
    simhost::SetDatarefElement(prefix + "_gear_deploy", 0, bThere && row.dblAgl < kGearDownBelow ? 1.0 : 0.0);
}

}  // namespace

bool SimTraffic::At(const Aircraft& aircraft, double dblSeconds, Row* row) {
    double dblVx = 0.0, dblVz = 0.0;
    return !aircraft.vctRows.empty() && Where(aircraft, dblSeconds, row, &dblVx, &dblVz);
}

SimTraffic SimTraffic::Load(const std::string& strPath, Into into) {
    std::ifstream in(PathFromUtf8(strPath), std::ios::binary);
    if (!in) {
        throw SimTrafficError("cannot open traffic file " + strPath);
    }
    SimTraffic traffic;
    traffic.into = into;
    const std::size_t ulMost = into == Into::Tcas ? kTcasSlots : kMultiplayerSlots;
    std::string line;
    int intLine = 0;
    bool bFirstData = true;
    while (std::getline(in, line)) {
        ++intLine;
        const std::string text = TrimWhitespace(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = TokenizeString(text, {','});
        std::string strId;
        Row row;
        double dblFirst = 0.0;
        const bool bOk = ParseRow(fields, &strId, &row);
        if (!bOk && bFirstData && !fields.empty() && !ParseField(fields[0], dblFirst)) {
            bFirstData = false;  // a header line
            continue;
        }
        bFirstData = false;
        const std::string where = strPath + ":" + std::to_string(intLine);
        if (!bOk) {
            throw SimTrafficError(where + ": expected seconds,id,lat,lon,heading,agl[,span], got '" + text +
                                  "'");
        }
        CheckRow(row, where);
        Aircraft* aircraft = nullptr;
        for (Aircraft& known : traffic.vctAircraft) {
            aircraft = known.strId == strId ? &known : aircraft;
        }
        if (aircraft == nullptr) {
            if (traffic.vctAircraft.size() >= ulMost) {
                throw SimTrafficError(where + ": more than " + std::to_string(ulMost) +
                                      " aircraft, the slots published hold no more");
            }
            traffic.vctAircraft.push_back(Aircraft{strId, {}});
            aircraft = &traffic.vctAircraft.back();
        }
        if (!aircraft->vctRows.empty() && row.dblSeconds < aircraft->vctRows.back().dblSeconds) {
            throw SimTrafficError(where + ": time goes backwards for " + strId);
        }
        aircraft->vctRows.push_back(row);
    }
    if (traffic.vctAircraft.empty()) {
        throw SimTrafficError("traffic file " + strPath + " has no rows");
    }
    return traffic;
}

void SimTraffic::Publish(double dblSeconds) const {
    for (std::size_t i = 0; i < vctAircraft.size(); ++i) {
        Row row;
        double vx = 0.0, vz = 0.0, x = 0.0, y = 0.0, z = 0.0;
        const bool bThere = Where(vctAircraft[i], dblSeconds, &row, &vx, &vz);
        if (bThere) {
            const double dblGround = simhost::detail::TerrainHeight(row.dblLat, row.dblLon);
            XPLMWorldToLocal(row.dblLat, row.dblLon, dblGround + row.dblAgl, &x, &y, &z);
        }
        const int intSlot = static_cast<int>(i) + 1;
        if (into != Into::Multiplayer) {
            PublishTcas(intSlot, bThere, row, x, y, z, vx, vz);
        }
        if (into != Into::Tcas) {
            PublishMultiplayer(intSlot, bThere, row, x, y, z, vx, vz);
        }
    }
}
