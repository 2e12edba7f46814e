#include "tools/converter/GroundTrafficConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <optional>
#include <sstream>

#include "common/NumParse.h"
#include "tools/converter/WordReader.h"

namespace tvoconv {

namespace {

// Widens the activation box on every side.
constexpr double kMargin = 0.2;  // degrees
// The value written for a bound that no waypoint set.
constexpr double kUnsetBound = -1.0;

struct TrainDefinition {
    std::vector<std::string> vctCarPaths;
    std::vector<float> vctCarSpacings;  // metres
};

std::string TrimBlanks(const std::string& strText, bool bBothEnds) {
    std::size_t first = strText.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    std::size_t last = bBothEnds ? strText.find_last_not_of(" \t") : strText.size() - 1;
    return strText.substr(first, last - first + 1);
}

std::string Format(double dblValue, int intPrecision, bool bFixed, bool bShowPoint) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (bFixed) {
        out << std::fixed;
    }
    if (bShowPoint) {
        out << std::showpoint;
    }
    out << std::setprecision(intPrecision) << dblValue;
    return out.str();
}

class GroundTrafficConverter {
  public:
    GroundTrafficConverter(const std::string& strText, int intExtraSpawnSeconds)
        : reader_(strText), intExtraSeconds_(intExtraSpawnSeconds) {}

    ConversionResult Run() {
        std::string word;
        while (!reader_.Failed() && reader_.ReadWord(word)) {
            HandleWord(word);
        }
        Flush();
        EndRoute();
        result_.strObjects = std::move(objects_);
        result_.strInit = InitText();
        return std::move(result_);
    }

  private:
    void HandleWord(const std::string& strWord) {
        if (strWord == "pause") {
            OnPause();
            return;
        }
        if (strWord == "backup") {
            bHighwayHeader_ = false;
            Append("REVERSE,\n");
            return;
        }
        Flush();
        if (strWord == "train") {
            OnTrain();
        } else if (strWord == "highway") {
            OnHighway();
        } else if (strWord == "route") {
            OnRoute();
        } else if ((IsDigit(strWord[0]) || strWord[0] == '-') && bInPath_) {
            OnNumber(strWord);
        } else if (strWord[0] == '#') {
            Append("#," + strWord.substr(1) + reader_.RestOfLine() + "\n");
        } else if (strWord == "set" || strWord == "when" || strWord == "and" || strWord == "at" ||
                   strWord == "reverse") {
            // No Objects equivalent: kept as a comment so that the author sees what needs redoing.
            bHighwayHeader_ = false;
            Append("#," + strWord + reader_.RestOfLine() + "\n");
        } else {
            bInPath_ = false;
        }
    }

    static bool IsDigit(char chr) { return chr >= '0' && chr <= '9'; }

    // A waypoint stays pending until the next word that is not a pause or backup, so that those lines land
    // before it and apply to it.
    void Flush() {
        if (!pending_.empty()) {
            Append(pending_, ulPendingLine_);
            pending_.clear();
        }
    }

    // Appends whole lines, each remembered as coming from the given input line (by default the line of the
    // word being read).
    void Append(const std::string& strLines, std::size_t ulLine = 0) {
        const std::size_t line = ulLine != 0 ? ulLine : reader_.Line();
        objects_ += strLines;
        for (char c : strLines) {
            if (c == '\n') {
                result_.vctObjectsSources.push_back(line);
            }
        }
    }

    // A route's first line; the route before it has ended.
    void BeginRoute(std::size_t ulInputLine) {
        EndRoute();
        route_ = ConvertedRoute{ulInputLine, result_.vctObjectsSources.size() + 1, 0};
        bRouteOpen_ = true;
    }

    // The plugin skips a route of fewer than two waypoints: say so at the line that began it.
    void EndRoute() {
        if (!bRouteOpen_) {
            return;
        }
        bRouteOpen_ = false;
        result_.vctRoutes.push_back(route_);
        if (route_.ulWaypoints < 2) {
            result_.vctWarnings.push_back("line " + std::to_string(route_.ulInputLine) + ": the route has " +
                                          std::to_string(route_.ulWaypoints) +
                                          " waypoint(s); the plugin needs at least 2 and skips it.");
        }
    }

    // An object path made of numbers alone is most often a line whose fields slipped (a missing word).
    void CheckObjectPath(const std::string& strPath, std::size_t ulLine) {
        if (strPath.find_first_of("0123456789") == std::string::npos ||
            strPath.find_first_not_of("0123456789.,+- \t") != std::string::npos) {
            return;
        }
        result_.vctWarnings.push_back("line " + std::to_string(ulLine) + ": the object path '" + strPath +
                                      "' is only numbers; is a word missing before it?");
    }

    void Warn(const std::string& strMessage) {
        result_.vctWarnings.push_back("line " + std::to_string(reader_.Line()) + ": " + strMessage);
    }

    // Called right after a read failed: the reading loop ends here.
    void StopReading(const std::string& strWhat) {
        std::string upcoming = reader_.UpcomingWord();
        result_.strStopped =
            "line " + std::to_string(reader_.Line()) + ": " + strWhat +
            (upcoming.empty() ? " is missing (the file ends)" : " is not a number: '" + upcoming + "'");
    }

    void OnTrain() {
        EndRoute();
        const std::size_t line = reader_.Line();
        const std::string name = TrimBlanks(reader_.RestOfLine(), true);
        TrainDefinition train;
        while (!reader_.Failed() && IsDigit(static_cast<char>(reader_.SkipBlanksAndPeek()))) {
            std::string spacing, ignored;
            reader_.ReadWord(spacing);
            train.vctCarSpacings.push_back(ParseCarSpacing(spacing));
            if (!reader_.ReadWord(ignored) || !reader_.ReadWord(ignored)) {
                StopReading("a train car line");
                return;
            }
            std::string path = TrimBlanks(reader_.RestOfLine(), true);
            if (path.empty()) {
                Warn("a train car without an object path is left out.");
                train.vctCarSpacings.pop_back();
                continue;
            }
            CheckObjectPath(path, reader_.Line());
            train.vctCarPaths.push_back(std::move(path));
        }
        if (name.empty()) {
            result_.vctWarnings.push_back(
                "line " + std::to_string(line) +
                ": a train without a name cannot be used by any route; it is left out.");
            return;
        }
        trains_[name] = std::move(train);  // a later definition with the same name wins
    }

    float ParseCarSpacing(const std::string& strText) {
        try {
            return StrToFloat(strText);
        } catch (const std::invalid_argument&) {
            throw ConversionError("invalid stof argument", reader_.Line());
        } catch (const std::out_of_range&) {
            throw ConversionError("stof argument out of range", reader_.Line());
        }
    }

    void OnHighway() {
        const std::size_t line = reader_.Line();
        BeginRoute(line);
        bHighwayHeader_ = true;
        double spacing = 0.0;  // metres
        if (!reader_.ReadDouble(dblSpeed_)) {
            StopReading("the highway speed");
            return;
        }
        if (!reader_.ReadDouble(spacing)) {
            StopReading("the highway spacing");
            return;
        }
        std::string ignored;
        if (!reader_.ReadWord(ignored) || !reader_.ReadWord(ignored)) {
            StopReading("the highway object");
            return;
        }
        const std::string path = TrimBlanks(reader_.RestOfLine(), false);
        bInPath_ = true;
        if (path.empty()) {
            Warn("a highway without an object path; written as a route on which nothing spawns.");
            Append("HIGHWAY,NULL,-1,-1\n", line);
            return;
        }
        CheckObjectPath(path, line);
        // The 0.1 keeps a zero speed finite.
        const double minSpawn = spacing / (dblSpeed_ * 1000.0 / 3600.0 + 0.1);  // seconds
        const long long minSeconds = TruncateToInt(minSpawn);
        Append("HIGHWAY," + path + "," + std::to_string(minSeconds) + "," +
                   std::to_string(minSeconds + intExtraSeconds_) + "\n",
               line);
    }

    void OnRoute() {
        const std::size_t line = reader_.Line();
        BeginRoute(line);
        if (!reader_.ReadDouble(dblSpeed_)) {
            StopReading("the route speed");
            return;
        }
        std::string ignored;
        if (!reader_.ReadWord(ignored) || !reader_.ReadWord(ignored)) {
            StopReading("the route object");
            return;
        }
        const std::string name = TrimBlanks(reader_.RestOfLine(), true);
        bInPath_ = true;
        if (name.empty()) {
            Warn("a route without an object or train name; written as a route on which nothing spawns.");
            Append("HIGHWAY,NULL,-1,-1\n", line);
            return;
        }
        auto train = trains_.find(name);
        if (train == trains_.end() || train->second.vctCarPaths.empty()) {
            CheckObjectPath(name, line);
            Append("LOOP," + name + "\n", line);
            return;
        }
        const TrainDefinition& cars = train->second;
        Append("TRAIN," + cars.vctCarPaths[0] + "\n", line);
        const float speed = static_cast<float>(dblSpeed_ * 1000.0 / 60.0 / 60.0);  // m/s
        for (std::size_t i = 1; i < cars.vctCarPaths.size(); ++i) {
            const float delay = cars.vctCarSpacings[i] / speed;  // seconds behind the lead car
            if (!std::isfinite(delay)) {
                // At speed 0 no time can stand for a distance; the spacing itself, in metres, still can.
                Warn("a train route at speed 0: car spacing written in metres.");
                Append("TRAINCAR," + cars.vctCarPaths[i] + "," +
                           Format(cars.vctCarSpacings[i], 6, false, false) + "m\n",
                       line);
                continue;
            }
            Append("TRAINCAR," + cars.vctCarPaths[i] + "," + Format(delay, 6, true, false) + "\n", line);
        }
    }

    void OnPause() {
        int seconds = 0;
        if (!reader_.ReadInt(seconds)) {
            StopReading("the pause time");
            return;
        }
        bHighwayHeader_ = false;
        Append("WAIT," + std::to_string(seconds) + "\n");
    }

    void OnNumber(const std::string& strWord) {
        if (bHighwayHeader_ && strWord.size() < 4) {
            Append("#," + strWord.substr(1) + reader_.RestOfLine() + "\n");
            return;
        }
        const std::size_t line = reader_.Line();
        bHighwayHeader_ = false;
        const double lat = ParseLatitude(strWord);
        double lon = 0.0;
        if (!reader_.ReadDouble(lon)) {
            StopReading("the waypoint longitude");
            return;
        }
        pending_ = "WP," + Format(lat, 12, false, true) + "," + Format(lon, 12, false, true) + "," +
                   std::to_string(TruncateToInt(dblSpeed_)) + "\n";
        ulPendingLine_ = line;
        ++route_.ulWaypoints;
        ++result_.ulWaypoints;
        Extend(maxLat_, lat, true);
        Extend(minLat_, lat, false);
        Extend(maxLon_, lon, true);
        Extend(minLon_, lon, false);
    }

    double ParseLatitude(const std::string& strWord) {
        try {
            return StrToDouble(strWord);
        } catch (const std::invalid_argument&) {
            throw ConversionError("invalid stod argument", reader_.Line());
        } catch (const std::out_of_range&) {
            throw ConversionError("stod argument out of range", reader_.Line());
        }
    }

    // An unset bound is kept apart from its value, so that a waypoint at exactly -1 degree counts like any
    // other.
    static void Extend(std::optional<double>& bound, double dblValue, bool bGreatest) {
        if (!bound || (bGreatest ? dblValue > *bound : dblValue < *bound)) {
            bound = dblValue;
        }
    }

    std::string InitText() const {
        auto line = [](const std::optional<double>& bound, double dblMargin) {
            return Format(bound.value_or(kUnsetBound) + dblMargin, 6, false, false) + "\n";
        };
        return "0\n" + line(maxLat_, kMargin) + line(minLat_, -kMargin) + line(maxLon_, kMargin) +
               line(minLon_, -kMargin);
    }

    WordReader reader_;
    long long intExtraSeconds_;
    ConversionResult result_;
    std::string objects_;
    std::string pending_;  // the last waypoint line, not yet appended
    std::size_t ulPendingLine_ = 0;
    ConvertedRoute route_;  // the route being read
    bool bRouteOpen_ = false;
    double dblSpeed_ = 0.0;  // km/h, from the last highway or route
    bool bHighwayHeader_ = false;
    bool bInPath_ = false;
    std::map<std::string, TrainDefinition> trains_;            // byte order of name
    std::optional<double> maxLat_, minLat_, maxLon_, minLon_;  // degrees
};

}  // namespace

ConversionResult ConvertGroundTraffic(const std::string& strText, int intExtraSpawnSeconds) {
    return GroundTrafficConverter(strText, intExtraSpawnSeconds).Run();
}

}  // namespace tvoconv
