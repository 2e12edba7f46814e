// The plugin's one terrain query.
#pragma once

// Terrain elevation under a point, metres MSL. hint -1: no idea of the height (two fresh probes, from high
// above); otherwise a height in whole metres near the expected terrain, probed from just above it with a
// shared probe. A probe that misses or fails gives the hint (or 0 for a fresh query).
double dblGetTerrainMSL(double dblLat, double dblLon, int intHint);

// Destroys the shared probe of hinted queries, if one was made. Called at plugin stop so that no probe
// handle outlives the plugin; a later hinted query simply makes a new one.
void ReleaseTerrainProbe();
