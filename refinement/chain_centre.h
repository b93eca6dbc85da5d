// Where the viewer files put a model: the centroid of its beads, rounded to
// whole lattice units, is taken off every coordinate, so that the numbers
// stay small whatever the lattice's size and whole coordinates stay whole.
// The structure file keeps the lattice's own numbers.
#pragma once

#include "lattice/double_list.h"

struct ChainCentre {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The mean of the beads' coordinates, each axis rounded to the nearest whole
// number (halves away from zero); the origin for an empty chain.
ChainCentre chain_centre(const Double_list& chain);
