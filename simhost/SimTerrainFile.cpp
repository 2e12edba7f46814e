// The terrain file of tarvelo-sim --terrain: ground, a slope, decks over it and the loaded radius.
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TextFile.h"
#include "common/Utf8Path.h"
#include "simhost/SimHost.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegreeLat = 6372797.56085 * kPi / 180.0;

struct Slope {
    double dblLat = 0.0;
    double dblLon = 0.0;
    double dblHeight = 0.0;
    double dblEast = 0.0;   // metres per metre
    double dblNorth = 0.0;  // metres per metre
};

std::vector<double> Numbers(std::istringstream& fields, std::size_t ulCount, const std::string& strWhere) {
    std::vector<double> vctValues;
    std::string strField;
    while (fields >> strField) {
        std::size_t ulUsed = 0;
        double dblValue = 0.0;
        try {
            dblValue = std::stod(strField, &ulUsed);
        } catch (const std::exception&) {
            ulUsed = 0;
        }
        if (ulUsed != strField.size() || !std::isfinite(dblValue)) {
            throw std::runtime_error(strWhere + "'" + strField + "' is not a number");
        }
        vctValues.push_back(dblValue);
    }
    if (vctValues.size() != ulCount) {
        throw std::runtime_error(strWhere + "takes " + std::to_string(ulCount) + " numbers, found " +
                                 std::to_string(vctValues.size()));
    }
    return vctValues;
}

}  // namespace

namespace simhost {

void LoadTerrainFile(const std::string& strPath) {
    const TextFile file = ReadTextFile(PathFromUtf8(strPath));
    if (!file.bOpened || file.bReadFailed) {
        throw std::runtime_error(strPath + ": the terrain file cannot be read");
    }
    bool bHaveSlope = false;
    Slope slope;
    double dblGround = 0.0;
    double dblRadius = 0.0;
    std::vector<TerrainDeck> vctDecks;
    LineCursor lines(file.strText);
    std::string_view strLine;
    while (lines.Next(strLine)) {
        std::string line(strLine.substr(0, strLine.find('#')));
        std::istringstream fields(line);
        std::string strKeyword;
        if (!(fields >> strKeyword)) {
            continue;
        }
        const std::string strWhere =
            strPath + ":" + std::to_string(lines.LineNumber()) + ": " + strKeyword + ": ";
        if (strKeyword == "ground") {
            dblGround = Numbers(fields, 1, strWhere)[0];
        } else if (strKeyword == "slope") {
            const std::vector<double> v = Numbers(fields, 5, strWhere);
            slope = Slope{v[0], v[1], v[2], v[3], v[4]};
            bHaveSlope = true;
        } else if (strKeyword == "deck") {
            const std::vector<double> v = Numbers(fields, 5, strWhere);
            if (!(v[0] <= v[2]) || !(v[1] <= v[3])) {
                throw std::runtime_error(strWhere +
                                         "the south and west edges come before the north and east");
            }
            vctDecks.push_back(TerrainDeck{v[0], v[1], v[2], v[3], v[4]});
        } else if (strKeyword == "radius") {
            dblRadius = Numbers(fields, 1, strWhere)[0] * 1000.0;
            if (!(dblRadius > 0.0)) {
                throw std::runtime_error(strWhere + "the radius is above 0 km");
            }
        } else {
            throw std::runtime_error(strWhere + "unknown; the lines are ground, slope, deck and radius");
        }
    }
    SetTerrainElevation(dblGround);
    if (bHaveSlope) {
        SetTerrainFunction([slope](double dblLat, double dblLon) {
            const double dblNorth = (dblLat - slope.dblLat) * kMetresPerDegreeLat;
            const double dblEast =
                (dblLon - slope.dblLon) * kMetresPerDegreeLat * std::cos(slope.dblLat * kPi / 180.0);
            return slope.dblHeight + slope.dblEast * dblEast + slope.dblNorth * dblNorth;
        });
    }
    for (const TerrainDeck& deck : vctDecks) {
        AddTerrainDeck(deck);
    }
    SetLoadedTerrainRadius(dblRadius);
}

}  // namespace simhost
