// The plugin's one terrain query.
#pragma once

// Terrain elevation under a point, metres MSL. hint -1: no idea of the height (two fresh probes, from high
// above); otherwise a height in whole metres near the expected terrain, probed from just above it with a
// shared probe. A probe that misses or fails gives the hint (or 0 for a fresh query).
double dblGetTerrainMSL(double dblLat, double dblLon, int intHint);

// Terrain queries along one leg, all through one probe object: BeginLegProbing makes it afresh (one for
// each leg), dblGetLegTerrainMSL then uses it for every query of the leg, fresh ones (hint -1) included.
// Results are those of dblGetTerrainMSL.
void BeginLegProbing();
double dblGetLegTerrainMSL(double dblLat, double dblLon, int intHint);

// Destroys the shared probe of hinted queries, if one was made. Called at plugin stop so that no probe
// handle outlives the plugin; a later hinted query simply makes a new one.
void ReleaseTerrainProbe();
