// A chain of cars on one route: the lead car moves like any animated object, the others follow it at fixed
// spacings by forced steps and face the coupling point of the car ahead.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "anim/AnimObj.h"

class ObjectPackage;

class Train {
  public:
    // Builds the train at the start of its route on the first call, moves it on every later call.
    // dblViewLat/dblViewLon (degrees) are the viewer's position, passed on to the cars' instances.
    void Animate(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat, double dblViewLon);
    // Forgets the cars; the package destroys their instances itself. The next Animate rebuilds the train.
    void Reset();

    std::size_t ulRoute = 0;               // the train's route in the package's route list
    std::vector<std::string> vctCarPaths;  // object path of each car, lead car first
    std::vector<AnimObj> vctCars;          // one object per car that could be loaded, lead car first
    std::vector<double> vctSpacings;       // metres from car i back to car i + 1, one per following car
    bool bInitialized = false;             // cars created and placed

  private:
    void Build(float fltDt, ObjectPackage& package);
    // dblLeadMoved: metres the lead car travelled this frame, overshoot into a new leg included.
    void MoveWholeTrain(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat,
                        double dblViewLon, double dblLeadLat, double dblLeadLon, double dblLeadMoved);
    void MoveSpreadTrain(float fltDt, ObjectPackage& package, bool bNoDraw, double dblViewLat,
                         double dblViewLon, double dblLeadStep);
    double SpacingsFrom(std::size_t ulCar) const;  // metres: sum of the spacings from car on
    double TrainLength() const;                    // metres: sum of all spacings
};
