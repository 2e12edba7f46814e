#include "simhost/SimRecording.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "simhost/SimHost.h"
#include "simhost/SimTrace.h"
#include "simhost/SimTraffic.h"

SimRecording::SimRecording(std::vector<std::string> vctWatchedNames, const SimTraffic* ptrTraffic)
    : ptrTraffic(ptrTraffic) {
    for (std::string& name : vctWatchedNames) {
        vctDatarefs.push_back(Dataref{std::move(name), {}});
    }
    if (ptrTraffic != nullptr) {
        for (const SimTraffic::Aircraft& aircraft : ptrTraffic->List()) {
            vctTraffic.push_back(Traffic{aircraft.strId, 0.0, 0, {}});
        }
    }
}

void SimRecording::Sample(double dblSeconds) {
    const std::size_t ulSample = vctTimes.size();
    vctTimes.push_back(dblSeconds);
    Pose aircraft;
    aircraft.dblLat = simhost::GetDataref("sim/flightmodel/position/latitude");
    aircraft.dblLon = simhost::GetDataref("sim/flightmodel/position/longitude");
    vctAircraft.push_back(aircraft);
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        if (!info.positioned) {
            continue;  // not drawn anywhere yet
        }
        Pose pose;
        double alt = 0.0;
        XPLMLocalToWorld(info.pose.x, info.pose.y, info.pose.z, &pose.dblLat, &pose.dblLon, &alt);
        pose.fltHeading = info.pose.heading;
        pose.intWaitingFor = static_cast<std::uint8_t>(InstanceWaitingFor(info));
        auto known = mapLatest.find(info.id);
        if (known == mapLatest.end() ||
            vctInstances[known->second].ulFirstSample + vctInstances[known->second].vctPoses.size() !=
                ulSample) {
            // New, or back after a gap: a segment of its own keeps every segment's samples consecutive.
            mapLatest[info.id] = vctInstances.size();
            vctInstances.push_back(Instance{info.id, info.objectPath, ulSample, {pose}});
        } else {
            vctInstances[known->second].vctPoses.push_back(pose);
        }
    }
    SampleDrawn(ulSample);
    SampleTraffic(dblSeconds, ulSample);
    for (Dataref& dataref : vctDatarefs) {
        dataref.vctValues.push_back(simhost::HasDataref(dataref.strName)
                                        ? simhost::GetDataref(dataref.strName)
                                        : std::numeric_limits<double>::quiet_NaN());
    }
}

// Kept from the first sample that has a drawn object on, with the samples before it empty, so that a run
// in which no plugin draws keeps nothing.
void SimRecording::SampleDrawn(std::size_t ulSample) {
    const std::vector<simhost::DrawnObject> drawn = simhost::DrawnObjects();
    if (drawn.empty() && vctDrawn.empty()) {
        return;
    }
    vctDrawn.resize(ulSample + 1);
    for (const simhost::DrawnObject& object : drawn) {
        Pose pose;
        double alt = 0.0;
        XPLMLocalToWorld(object.pose.x, object.pose.y, object.pose.z, &pose.dblLat, &pose.dblLon, &alt);
        pose.fltHeading = object.pose.heading;
        vctDrawn[ulSample].push_back(pose);
    }
}

// An aircraft is there from its first row's time to its last one's, so its samples are consecutive.
void SimRecording::SampleTraffic(double dblSeconds, std::size_t ulSample) {
    if (ptrTraffic == nullptr) {
        return;
    }
    const std::vector<SimTraffic::Aircraft>& list = ptrTraffic->List();
    for (std::size_t i = 0; i < list.size() && i < vctTraffic.size(); ++i) {
        SimTraffic::Row row;
        if (!SimTraffic::At(list[i], dblSeconds, &row)) {
            continue;
        }
        Traffic& traffic = vctTraffic[i];
        if (traffic.vctPoses.empty()) {
            traffic.ulFirstSample = ulSample;
        }
        traffic.dblSpan = std::max(traffic.dblSpan, row.dblSpan);
        Pose pose;
        pose.dblLat = row.dblLat;
        pose.dblLon = row.dblLon;
        pose.fltHeading = static_cast<float>(row.dblHeading);
        traffic.vctPoses.push_back(pose);
    }
}

void SimRecording::KeepLog(const std::string& strText) {
    std::size_t start = 0;
    while (start < strText.size() && ulLogLines < kMaxLogLines) {
        std::size_t end = strText.find('\n', start);
        end = end == std::string::npos ? strText.size() : end + 1;
        const std::string_view line(strText.data() + start, end - start);
        for (const char* chrMark : {" [ERROR] ", " [FATAL] ", " [WARNING] ", "In range of package "}) {
            if (line.find(chrMark) != std::string_view::npos) {
                strLogLines.append(line);
                if (strLogLines.back() != '\n') {
                    strLogLines += '\n';
                }
                ++ulLogLines;
                break;
            }
        }
        start = end;
    }
}
