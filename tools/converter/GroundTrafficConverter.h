// Translates a GroundTraffic route file (GroundTraffic.txt) into the text of Objects.tvo and Init.tvo:
// highways, routes, trains, pauses, reversals and waypoints, with an activation box around all waypoints.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvoconv {

// A route as written to the Objects file, for the checks made before anything is written.
struct ConvertedRoute {
    std::size_t ulInputLine = 0;    // the highway or route line in the GroundTraffic file
    std::size_t ulObjectsLine = 0;  // its HIGHWAY, LOOP or TRAIN line in the Objects file
    std::size_t ulWaypoints = 0;
};

struct ConversionResult {
    std::string strObjects;                // the Objects file text
    std::string strInit;                   // the Init file text
    std::vector<std::string> vctWarnings;  // "line N: ...": input that converted into something odd
    std::vector<ConvertedRoute> vctRoutes;
    // For every line of strObjects, the 1-based GroundTraffic line it came from.
    std::vector<std::size_t> vctObjectsSources;
    std::size_t ulWaypoints = 0;
    // Why reading ended before the end of the file (a number that could not be read); empty when the
    // whole file was read. The texts then hold what came before that point.
    std::string strStopped;
};

// A number that the conversion cannot do without (a latitude, a car spacing) is malformed; nothing of the
// file should be written. what() is the standard conversion text ("invalid stod argument").
class ConversionError : public std::runtime_error {
  public:
    ConversionError(const std::string& strMessage, std::size_t ulAtLine)
        : std::runtime_error(strMessage), ulLine(ulAtLine) {}
    std::size_t ulLine;  // 1-based line in the GroundTraffic file
};

// intExtraSpawnSeconds is added to each highway's minimum spawn time to give its maximum. Throws
// ConversionError.
ConversionResult ConvertGroundTraffic(const std::string& strText, int intExtraSpawnSeconds);

}  // namespace tvoconv
