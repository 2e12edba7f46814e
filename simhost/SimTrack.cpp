#include "simhost/SimTrack.h"

#include <cmath>
#include <fstream>

#include "common/NumParse.h"
#include "common/TextUtils.h"

#include "common/Utf8Path.h"

namespace {

// Accepts a field only if the whole trimmed text was consumed and the number is finite. dblValue
// is assigned before those checks, so it can change even when the result is false.
bool ParseField(const std::string& strField, double& dblValue) {
    std::string text = TrimWhitespace(strField);
    std::size_t consumed = 0;
    try {
        dblValue = StrToDouble(text, &consumed);
    } catch (const std::exception&) {
        return false;
    }
    return consumed == text.size() && std::isfinite(dblValue);
}

}  // namespace

SimTrack SimTrack::Load(const std::string& strPath) {
    std::ifstream in(PathFromUtf8(strPath), std::ios::binary);
    if (!in) {
        throw SimTrackError("cannot open track file " + strPath);
    }
    std::vector<Point> points;
    std::string line;
    int intLine = 0;
    bool bFirstData = true;
    while (std::getline(in, line)) {
        ++intLine;
        std::string text = TrimWhitespace(line);
        if (text.empty() || text.find_first_not_of(" \t\r\n") == std::string::npos || text[0] == '#') {
            continue;
        }
        std::vector<std::string> fields = TokenizeString(text, {','});
        Point point;
        bool bOk = (fields.size() == 3 || fields.size() == 4) && ParseField(fields[0], point.dblSeconds) &&
                   ParseField(fields[1], point.dblLat) && ParseField(fields[2], point.dblLon) &&
                   (fields.size() == 3 || ParseField(fields[3], point.dblAgl));
        if (!bOk && bFirstData && !fields.empty() && !ParseField(fields[0], point.dblSeconds)) {
            bFirstData = false;  // a header line
            continue;
        }
        bFirstData = false;
        std::string where = strPath + ":" + std::to_string(intLine);
        if (!bOk) {
            throw SimTrackError(where + ": expected seconds,lat,lon or seconds,lat,lon,agl, got '" + text +
                                "'");
        }
        if (point.dblAgl < 0.0) {
            throw SimTrackError(where + ": the height above the ground must not be negative");
        }
        if (std::fabs(point.dblLat) > 90.0 || std::fabs(point.dblLon) > 180.0) {
            throw SimTrackError(where + ": position is not on the earth");
        }
        if (!points.empty() && point.dblSeconds < points.back().dblSeconds) {
            throw SimTrackError(where + ": time goes backwards");
        }
        points.push_back(point);
    }
    if (points.empty()) {
        throw SimTrackError("track file " + strPath + " has no points");
    }
    return FromPoints(std::move(points));
}

SimTrack SimTrack::FromPoints(std::vector<Point> points) {
    SimTrack track;
    track.vctPoints = std::move(points);
    return track;
}

SimTrack::Point SimTrack::At(double seconds) const {
    if (vctPoints.empty()) {
        return Point{seconds, 0.0, 0.0};
    }
    if (seconds <= vctPoints.front().dblSeconds) {
        return Point{seconds, vctPoints.front().dblLat, vctPoints.front().dblLon, vctPoints.front().dblAgl};
    }
    for (std::size_t i = 1; i < vctPoints.size(); ++i) {
        const Point& a = vctPoints[i - 1];
        const Point& b = vctPoints[i];
        if (seconds <= b.dblSeconds) {
            double span = b.dblSeconds - a.dblSeconds;
            double t = span > 0.0 ? (seconds - a.dblSeconds) / span : 1.0;
            return Point{seconds, a.dblLat + (b.dblLat - a.dblLat) * t, a.dblLon + (b.dblLon - a.dblLon) * t,
                         a.dblAgl + (b.dblAgl - a.dblAgl) * t};
        }
    }
    return Point{seconds, vctPoints.back().dblLat, vctPoints.back().dblLon, vctPoints.back().dblAgl};
}
