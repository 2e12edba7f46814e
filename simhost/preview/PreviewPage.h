// The preview page: one self-contained HTML file with the map of the packages near the aircraft, the
// simulated run drawn over it (a time slider, play and pause), the watched datarefs as small plots and
// the list of packages. Nothing is loaded from anywhere: the style, the data and the script are inline, and
// the page's content security policy forbids any other request.
//
// The page also answers its tests: "#t=SECONDS" in the address sets the slider at load, each route carries
// data-probe (map pixels of a point on it) and, once the script ran, data-screen (the same point in the
// window), and the body's data-time says which moment is shown.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimRecording.h"
#include "simhost/preview/ObjFootprint.h"
#include "simhost/preview/PreviewMap.h"
#include "simhost/preview/PreviewScene.h"

struct PreviewRun {
    std::string strRoot;      // the X-Plane root, as given
    double dblSeconds = 0.0;  // simulated seconds
    int intFps = 0;
    double dblStartLat = 0.0;  // the aircraft at the start, degrees
    double dblStartLon = 0.0;
};

class PreviewPage {
  public:
    PreviewPage(const PreviewScene& scene, const SimRecording& recording, SimRunInfo run);

    void Write(std::ostream& out) const;

    // Indices of the packages on the map: those within half a degree of the aircraft at the start (the
    // others would shrink the map to nothing), or all of them when none is near.
    const std::vector<std::size_t>& DrawnPackages() const { return vctDrawn; }

  private:
    void WriteHeader(std::ostream& out) const;
    void WriteAlerts(std::ostream& out) const;
    void WriteFindingList(std::ostream& out, const std::vector<PreviewFinding>& vctFindings) const;
    void WriteOtherFindings(std::ostream& out) const;
    void WriteFarPlaces(std::ostream& out, const PreviewPackage& package) const;
    void WriteLegend(std::ostream& out) const;
    void WritePlots(std::ostream& out) const;
    void WritePackageList(std::ostream& out) const;
    void WriteDrawnSamples(std::ostream& out) const;
    void WriteTraffic(std::ostream& out) const;
    void WriteRunData(std::ostream& out, ObjFootprintCache& footprints) const;
    void WriteAirportNote(std::ostream& out, const PreviewPackage& package) const;
    void WriteObjectNotes(std::ostream& out, const ObjFootprintCache& footprints) const;
    bool IsStaticObject(const SimRecording::Instance& instance) const;

    const PreviewScene& scene;
    const SimRecording& recording;
    SimRunInfo run;
    std::vector<std::size_t> vctDrawn;
    PreviewProjection projection;
};

// The page of a finished run: reads the packages under run.strRootPath with lint's findings and the
// simulator's log, and writes the page. Fits the PreviewWriter of tarvelo-sim; the stand-in simulator is
// reset afterwards (see ReadPreviewScene).
void WritePreviewPage(const SimRecording& recording, const SimRunInfo& run, std::ostream& page);
