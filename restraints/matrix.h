// The dense square matrix of the coarse chain: a vector of rows of 64-bit
// reals, indexed from 0; row and column k - 1 belong to bead k.
#pragma once

#include <vector>

using Matrix = std::vector<std::vector<double>>;
