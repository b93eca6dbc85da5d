// The models one structure file holds: chains of the same beads, in the
// order they are numbered in the file (model 1 first). A run writes one.
#pragma once

#include <span>

#include "lattice/double_list.h"

using ModelList = std::span<const Double_list* const>;
