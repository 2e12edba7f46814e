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
#include "tools/converter/RouteDraft.h"
#include "tools/converter/WordReader.h"

namespace tvoconv {

namespace {

// Widens the activation box on every side.
constexpr double kMargin = 0.2;  // degrees
// The value written for a bound that no waypoint set.
constexpr double kUnsetBound = -1.0;
// GroundTraffic's highways are full when the scenery appears; priming longer than this would keep a new
// arrival's traffic hidden for many frames.
constexpr double kMaxPrimeTime = 600.0;  // seconds
// Spawn times are written in steps of 1/1024 s, which a float holds exactly also with whole seconds added.
constexpr double kSpawnTimeSteps = 1024.0;
// A highway's cars queue behind a stopped one at this share of the file's spacing.
constexpr double kQueueShareOfSpacing = 0.25;
// A new object starts at this speed and gathers speed at least this fast (m/s, m/s²); an object closer than
// its route's minimum spacing to the one ahead stops.
constexpr double kStartSpeed = 1.0;
constexpr double kLeastStartAcceleration = 2.0;
// Of the way the car before it has gone when the next car spawns, the minimum spacing takes at most this
// share, so that no car stops for the one before it right after it spawns (and the road jams behind it).
constexpr double kSpacingShareOfHeadStart = 0.8;
// A shorter minimum spacing keeps nothing apart that the spawn times do not already.
constexpr double kLeastMinSpacing = 1.0;  // metres

// The two lists run in parallel: entry i of both belongs to car i, and car 0 leads the train.
struct TrainDefinition {
    std::vector<std::string> vctCarPaths;
    std::vector<float> vctCarSpacings;  // metres
};

// How far an object has gone dblSeconds after it spawned on a road of dblSpeed m/s, at the least.
double HeadStart(double dblSeconds, double dblSpeed) {
    if (dblSpeed <= kStartSpeed) {
        return dblSpeed * dblSeconds;
    }
    const double dblToSpeed = (dblSpeed - kStartSpeed) / kLeastStartAcceleration;  // seconds
    const double dblTime = std::min(dblSeconds, dblToSpeed);
    const double dblGathering = kStartSpeed * dblTime + 0.5 * kLeastStartAcceleration * dblTime * dblTime;
    return dblGathering + dblSpeed * (dblSeconds - dblTime);
}

// Text made of blanks alone gives an empty string, which the callers treat as a missing name or
// path. Without bBothEnds the trailing blanks stay.
std::string TrimBlanks(const std::string& strText, bool bBothEnds) {
    std::size_t first = strText.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    std::size_t last = bBothEnds ? strText.find_last_not_of(" \t") : strText.size() - 1;
    return strText.substr(first, last - first + 1);
}

std::string Format(double dblValue, int intPrecision, bool bFixed) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (bFixed) {
        out << std::fixed;
    }
    out << std::setprecision(intPrecision) << dblValue;
    return out.str();
}

// What a GroundTraffic instruction that Tarvelo cannot express did, for the console.
std::string UnconvertedReason(const std::string& strWord) {
    if (strWord == "at") {
        return "waiting for a time of day or a day of the week is not converted";
    }
    if (strWord == "when" || strWord == "and") {
        return "waiting for a dataref's range is not converted (a DREFWAIT line can wait for one condition)";
    }
    return "setting a dataref at a waypoint is not converted (a DREFSET line can set one)";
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
        EndRoute();
        result_.strObjects = std::move(objects_);
        result_.strInit = InitText();
        std::stable_sort(warnings_.begin(), warnings_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [line, text] : warnings_) {
            result_.vctWarnings.push_back("line " + std::to_string(line) + ": " + text);
        }
        return std::move(result_);
    }

  private:
    void HandleWord(const std::string& strWord) {
        if (strWord == "pause") {
            OnPause();
        } else if (strWord == "backup") {
            OnBackup();
        } else if (strWord == "train") {
            OnTrain();
        } else if (strWord == "highway") {
            OnHighway();
        } else if (strWord == "route") {
            OnRoute();
        } else if (IsDigit(strWord[0]) || strWord[0] == '-') {
            OnNumber(strWord);
        } else if (strWord[0] == '#') {
            Comment("#," + strWord.substr(1) + reader_.RestOfLine());
        } else if (strWord == "set" || strWord == "when" || strWord == "and" || strWord == "at") {
            // No Objects equivalent: kept as a comment at its place so that the author sees what to redo.
            bHighwayHeader_ = false;
            const std::size_t line = reader_.Line();
            const std::string rest = reader_.RestOfLine();
            Comment("#," + strWord + rest);
            Warn(line, "'" + strWord + rest + "': " + UnconvertedReason(strWord) + "; kept as a comment.");
        } else if (strWord == "reverse") {
            OnReverse();
        } else {
            if (bInPath_) {
                ulEndedAt_ = reader_.Line();
                strEndedBy_ = strWord;
            }
            bInPath_ = false;
        }
    }

    static bool IsDigit(char chr) { return chr >= '0' && chr <= '9'; }

    void Warn(std::size_t ulLine, const std::string& strText) { warnings_.emplace_back(ulLine, strText); }

    // Appends one line to the Objects text, remembering the input line it came from.
    void Emit(const ObjectsLine& line) {
        objects_ += line.strText + "\n";
        result_.vctObjectsSources.push_back(line.ulSource);
    }

    // A comment stays where it was: after the waypoint it followed, or before the route's first one.
    void Comment(const std::string& strText) {
        const ObjectsLine line{strText, reader_.Line()};
        if (!route_) {
            Emit(line);
        } else if (route_->vctWaypoints.empty()) {
            route_->vctHead.push_back(line);
        } else {
            route_->vctWaypoints.back().vctAfter.push_back(line);
        }
    }

    // The route's first line; the route before it has ended.
    void BeginRoute(RouteKind kind, std::size_t ulInputLine) {
        EndRoute();
        route_ = RouteDraft{};
        route_->kind = kind;
        route_->ulLine = ulInputLine;
        pending_ = DraftWaypoint{};
    }

    // The route is complete: its lines are written.
    void EndRoute() {
        if (!route_) {
            return;
        }
        RouteDraft route = std::move(*route_);
        route_.reset();
        bInPath_ = false;  // numbers after this are no waypoints until the next highway or route line
        ConvertedRoute converted{route.ulLine, result_.vctObjectsSources.size() + 1,
                                 route.vctWaypoints.size()};
        for (const ObjectsLine& line : WriteRoute(route, warnings_)) {
            Emit(line);
        }
        // A pause or backup in a route without waypoints: as the file has it.
        if (pending_.ulPauseLine != 0) {
            Emit(ObjectsLine{"WAIT," + std::to_string(pending_.intPause), pending_.ulPauseLine});
        }
        if (pending_.bBackup) {
            Emit(ObjectsLine{"REVERSE,", pending_.ulBackupLine});
        }
        pending_ = DraftWaypoint{};
        result_.vctRoutes.push_back(converted);
        if (route.vctWaypoints.size() < 2) {
            Warn(route.ulLine, "the route has " + std::to_string(route.vctWaypoints.size()) +
                                   " waypoint(s); the plugin needs at least 2 and skips it.");
        } else if (route.kind == RouteKind::Highway && bHighwayHasObject_ && route.dblSpeed > 0.0) {
            dblPrimeTime_ = std::max(dblPrimeTime_, PathLength(route) / (route.dblSpeed / 3.6));
        }
    }

    // A comma ends a field of an Objects line and a NUL ends the text the plugin hands the simulator: a
    // path holding either would load another object, so it cannot be written. An object path made of
    // numbers alone is most often a line whose fields slipped (a missing word).
    void CheckObjectPath(const std::string& strPath, std::size_t ulLine) {
        const std::size_t ulBad = strPath.find_first_of(std::string(",\0", 2));
        if (ulBad != std::string::npos) {
            std::string shown = strPath;
            for (char& chr : shown) {
                chr = chr == '\0' ? '?' : chr;
            }
            throw ConversionError("the object path '" + shown + "' holds " +
                                      (strPath[ulBad] == ',' ? "a comma" : "a NUL character") +
                                      ", which the plugin would take for the end of the path; rename the "
                                      "object file",
                                  ulLine);
        }
        if (strPath.find_first_of("0123456789") == std::string::npos ||
            strPath.find_first_not_of("0123456789.,+- \t") != std::string::npos) {
            return;
        }
        Warn(ulLine, "the object path '" + strPath + "' is only numbers; is a word missing before it?");
    }

    // Called right after a read failed: the reading loop ends here.
    void StopReading(const std::string& strWhat) {
        // UpcomingWord still answers on a failed reader, and the failed read did not move past its
        // text, so this is the very word that was refused.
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
                Warn(reader_.Line(), "a train car without an object path is left out.");
                train.vctCarSpacings.pop_back();
                continue;
            }
            CheckObjectPath(path, reader_.Line());
            train.vctCarPaths.push_back(std::move(path));
        }
        if (name.empty()) {
            Warn(line, "a train without a name cannot be used by any route; it is left out.");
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
        BeginRoute(RouteKind::Highway, line);
        bHighwayHeader_ = true;
        bHighwayHasObject_ = false;
        double spacing = 0.0;  // metres
        if (!reader_.ReadDouble(dblSpeed_)) {
            StopReading("the highway speed");
            return;
        }
        route_->dblSpeed = dblSpeed_;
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
            Warn(line, "a highway without an object path; written as a route on which nothing spawns.");
            route_->vctHead.push_back(ObjectsLine{"HIGHWAY,NULL,-1,-1", line});
            return;
        }
        CheckObjectPath(path, line);
        bHighwayHasObject_ = true;
        // The 0.1 keeps a zero speed finite. Not rounded to a second (a car a second early spawns on top
        // of the one before it), but to a 1024th: the plugin draws the spread between the two times as a
        // remainder of a whole random number, so a spread of whole seconds in float gives whole-second
        // steps, and one second of spread none at all: every car then comes at the minimum spawn time.
        const double minSpawn =
            std::round(spacing / (dblSpeed_ * 1000.0 / 3600.0 + 0.1) * kSpawnTimeSteps) / kSpawnTimeSteps;
        const float fltMin = static_cast<float>(minSpawn);
        const float fltMax = static_cast<float>(minSpawn + static_cast<double>(intExtraSeconds_));
        route_->vctHead.push_back(ObjectsLine{
            "HIGHWAY," + path + "," + FormatShortest(fltMin) + "," + FormatShortest(fltMax), line});
        // Cars that catch up with a stopped one (for the user's aircraft) queue instead of driving into it.
        const double queue =
            std::floor(10.0 * std::min(spacing * kQueueShareOfSpacing,
                                       HeadStart(minSpawn, dblSpeed_ / 3.6) * kSpacingShareOfHeadStart)) /
            10.0;  // metres, to the decimetre below
        if (queue >= kLeastMinSpacing) {
            route_->vctHead.push_back(
                ObjectsLine{"MINSPACING," + FormatShortest(static_cast<float>(queue)), line});
        }
    }

    void OnRoute() {
        const std::size_t line = reader_.Line();
        BeginRoute(RouteKind::Loop, line);
        if (!reader_.ReadDouble(dblSpeed_)) {
            StopReading("the route speed");
            return;
        }
        route_->dblSpeed = dblSpeed_;
        std::string ignored;
        if (!reader_.ReadWord(ignored) || !reader_.ReadWord(ignored)) {
            StopReading("the route object");
            return;
        }
        const std::string name = TrimBlanks(reader_.RestOfLine(), true);
        bInPath_ = true;
        if (name.empty()) {
            Warn(line,
                 "a route without an object or train name; written as a route on which nothing spawns.");
            route_->kind = RouteKind::Highway;
            route_->vctHead.push_back(ObjectsLine{"HIGHWAY,NULL,-1,-1", line});
            return;
        }
        auto train = trains_.find(name);
        if (train == trains_.end() || train->second.vctCarPaths.empty()) {
            CheckObjectPath(name, line);
            route_->vctHead.push_back(ObjectsLine{"LOOP," + name, line});
            return;
        }
        route_->kind = RouteKind::Train;
        const TrainDefinition& cars = train->second;
        route_->vctHead.push_back(ObjectsLine{"TRAIN," + cars.vctCarPaths[0], line});
        const float speed = static_cast<float>(dblSpeed_ * 1000.0 / 60.0 / 60.0);  // m/s
        for (std::size_t i = 1; i < cars.vctCarPaths.size(); ++i) {
            route_->dblTrainLength =
                std::max(route_->dblTrainLength, static_cast<double>(cars.vctCarSpacings[i]));
            const float delay = cars.vctCarSpacings[i] / speed;  // seconds behind the lead car
            if (!std::isfinite(delay)) {
                // At speed 0 no time can stand for a distance; the spacing itself, in metres, still can.
                Warn(line, "a train route at speed 0: car spacing written in metres.");
                route_->vctHead.push_back(ObjectsLine{
                    "TRAINCAR," + cars.vctCarPaths[i] + "," + Format(cars.vctCarSpacings[i], 6, false) + "m",
                    line});
                continue;
            }
            route_->vctHead.push_back(
                ObjectsLine{"TRAINCAR," + cars.vctCarPaths[i] + "," + Format(delay, 6, true), line});
        }
    }

    // A pause and a backup apply to the waypoint before them; before a route's first waypoint, to that one.
    // Outside a route they stay where they are and apply to nothing.
    DraftWaypoint* LastWaypoint() {
        if (!route_) {
            return nullptr;
        }
        return route_->vctWaypoints.empty() ? &pending_ : &route_->vctWaypoints.back();
    }

    void OnPause() {
        int seconds = 0;
        if (!reader_.ReadInt(seconds)) {
            StopReading("the pause time");
            return;
        }
        bHighwayHeader_ = false;
        DraftWaypoint* wp = LastWaypoint();
        if (wp == nullptr) {
            Emit(ObjectsLine{"WAIT," + std::to_string(seconds), reader_.Line()});
            return;
        }
        wp->intPause = seconds;  // a later pause replaces an earlier one, as the plugin reads them
        wp->ulPauseLine = reader_.Line();
    }

    void OnBackup() {
        bHighwayHeader_ = false;
        DraftWaypoint* wp = LastWaypoint();
        if (wp == nullptr) {
            Emit(ObjectsLine{"REVERSE,", reader_.Line()});
            return;
        }
        wp->bBackup = true;
        wp->ulBackupLine = reader_.Line();
    }

    void OnReverse() {
        bHighwayHeader_ = false;
        if (!route_) {
            Comment("#,reverse" + reader_.RestOfLine());
            return;
        }
        route_->bReverse = true;
        route_->ulReverseLine = reader_.Line();
    }

    void OnNumber(const std::string& strWord) {
        if (!bInPath_) {
            WarnAboutIgnoredWaypoint();
            return;
        }
        if (bHighwayHeader_ && strWord.size() < 4) {
            const std::size_t line = reader_.Line();
            const std::string rest = reader_.RestOfLine();
            Comment("#," + strWord.substr(1) + rest);
            if (bHighwayHasObject_ && rest.find_first_not_of(" \t") != std::string::npos) {
                Warn(line,
                     "a further highway car is kept as a comment; the highway carries its first car's "
                     "object only.");
            }
            return;
        }
        const std::size_t line = reader_.Line();
        bHighwayHeader_ = false;
        const double lat = ParseCoordinate(strWord, "latitude");
        const std::string lonWord = reader_.UpcomingWord();
        double lon = 0.0;
        if (!reader_.ReadDouble(lon)) {
            StopReading("the waypoint longitude");
            return;
        }
        if (reader_.PeekHere() == ',') {
            throw ConversionError(CommaMessage("longitude", lonWord), line);
        }
        DraftWaypoint wp = std::move(pending_);
        pending_ = DraftWaypoint{};
        wp.dblLat = lat;
        wp.dblLon = lon;
        wp.ulLine = line;
        route_->vctWaypoints.push_back(std::move(wp));
        ++result_.ulWaypoints;
        Extend(maxLat_, lat, true);
        Extend(minLat_, lat, false);
        Extend(maxLon_, lon, true);
        Extend(minLon_, lon, false);
    }

    // Numbers on the lines after a word that is no GroundTraffic instruction: the route ended there, and its
    // later waypoints are not driven. Said once per such word.
    void WarnAboutIgnoredWaypoint() {
        if (ulEndedAt_ == 0 || reader_.Line() == ulEndedAt_) {  // numbers on its own line are its arguments
            return;
        }
        Warn(ulEndedAt_,
             "'" + strEndedBy_ +
                 "' is not a GroundTraffic instruction and ends the route; the waypoints after it, from "
                 "line " +
                 std::to_string(reader_.Line()) + ", are left out.");
        ulEndedAt_ = 0;
    }

    static std::string CommaMessage(const std::string& strWhat, const std::string& strWord) {
        return "the " + strWhat + " '" + strWord +
               "' holds a comma; GroundTraffic writes decimals with a point and separates latitude and "
               "longitude by a space";
    }

    double ParseCoordinate(const std::string& strWord, const std::string& strWhat) {
        if (strWord.find(',') != std::string::npos) {
            throw ConversionError(CommaMessage(strWhat, strWord), reader_.Line());
        }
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

    // The bounds, then the options: objects stop for the user's aircraft as GroundTraffic's do, and the
    // highways are already full when drawing starts.
    std::string InitText() const {
        auto line = [](const std::optional<double>& bound, double dblMargin) {
            return Format(bound.value_or(kUnsetBound) + dblMargin, 6, false) + "\n";
        };
        std::string text = "0\n" + line(maxLat_, kMargin) + line(minLat_, -kMargin) + line(maxLon_, kMargin) +
                           line(minLon_, -kMargin) + "AVOID,TRUE\n";
        if (dblPrimeTime_ > 0.0) {
            text += "PRIMETIME," +
                    std::to_string(TruncateToInt(std::ceil(std::min(dblPrimeTime_, kMaxPrimeTime)))) + "\n";
        }
        return text;
    }

    WordReader reader_;
    long long intExtraSeconds_;
    ConversionResult result_;
    LineWarnings warnings_;
    std::string objects_;
    std::optional<RouteDraft> route_;  // the highway or route being read
    DraftWaypoint pending_;            // a pause or backup before the route's first waypoint
    double dblSpeed_ = 0.0;            // km/h, from the last highway or route
    bool bHighwayHeader_ = false;
    bool bHighwayHasObject_ = false;
    bool bInPath_ = false;
    std::size_t ulEndedAt_ = 0;  // the line of the word that ended the last route's waypoints
    std::string strEndedBy_;
    double dblPrimeTime_ = 0.0;                                // seconds to fill the longest highway
    std::map<std::string, TrainDefinition> trains_;            // byte order of name
    std::optional<double> maxLat_, minLat_, maxLon_, minLon_;  // degrees
};

}  // namespace

ConversionResult ConvertGroundTraffic(const std::string& strText, int intExtraSpawnSeconds) {
    return GroundTrafficConverter(strText, intExtraSpawnSeconds).Run();
}

}  // namespace tvoconv
