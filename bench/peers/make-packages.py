#!/usr/bin/env python3
"""Writes three X-Plane roots under DIR, each with one scenery package holding a GroundTraffic.txt of many
objects: highways (10 one-way roads of 2 km), loops (200 closed routes of one object each) and trains
(20 loops with a train of 10 cars). Each package also gets at.txt: the aircraft position in its middle."""
import math
import os
import sys

LAT0, LON0 = 47.45, -122.30
OBJ = "I\n800\nOBJ\n\nPOINT_COUNTS 3 0 0 3\nVT 0 0 0 0 1 0 0 0\nVT 1 0 0 0 1 0 0 0\nVT 0 0 1 0 1 0 0 0\nIDX 0 1 2\nTRIS 0 3\n"


def at(east, north):
    return (LAT0 + north / 6371000.0 * 180.0 / math.pi,
            LON0 + east / (6371000.0 * math.cos(math.radians(LAT0))) * 180.0 / math.pi)


def wp(east, north):
    lat, lon = at(east, north)
    return f"{lat:.7f} {lon:.7f}"


def highways():
    out = []
    for k in range(10):
        out += ["", "highway\t60\t30", "0\t0\tobjects/car.obj"]
        out += [wp(k * 80.0, n) for n in (0.0, 700.0, 1400.0, 2000.0)]
    return out, at(360.0, 1000.0)


def loops():
    out = []
    for k in range(200):
        e, n = (k % 20) * 120.0, (k // 20) * 90.0
        out += ["", "route\t30\t0\t0\tobjects/car.obj"]
        out += [wp(e + x, n + y) for x, y in ((0, 0), (0, 60), (80, 60), (80, 0))]
    return out, at(1140.0, 405.0)


def trains():
    out = ["", "train\tbench/train10"]
    out += [f"{8.0 * c:.1f}\t0\t0\tobjects/{'tug' if c == 0 else 'car'}.obj" for c in range(10)]
    for k in range(20):
        e = k * 150.0
        out += ["", "route\t25\t0\t0\tbench/train10"]
        out += [wp(e + x, y) for x, y in ((0, 0), (0, 400), (100, 400), (100, 0))]
    return out, at(1500.0, 200.0)


def main():
    base = sys.argv[1]
    for name, make in (("highways", highways), ("loops", loops), ("trains", trains)):
        package = os.path.join(base, name, "Custom Scenery", "Bench " + name)
        os.makedirs(os.path.join(package, "objects"))
        for obj in ("car.obj", "tug.obj"):
            with open(os.path.join(package, "objects", obj), "w") as f:
                f.write(OBJ)
        lines, (lat, lon) = make()
        with open(os.path.join(package, "GroundTraffic.txt"), "w") as f:
            f.write("# Generated for the frame-cost comparison\n" + "\n".join(lines) + "\n\n")
        with open(os.path.join(package, "at.txt"), "w") as f:
            f.write(f"{lat:.6f},{lon:.6f}\n")


main()
