// Move candidates: the lattice neighbours of a bead that stay inside the
// lattice bound (5 x the chain's bead count a side) and keep the bead's links
// to its chain neighbours within the link limit. Other beads are not looked
// at. The same candidates of a bead on a lattice point come as a mask,
// without building the list.
#pragma once

#include <cstdint>
#include <memory>

#include "lattice/double_list.h"

class LinkMasks;

// The places a bead may move to in one step: at most 26 lattice neighbours,
// in the order of their enumeration (x outermost, z innermost).
struct MoveCandidates {
  int count = 0;
  bool empty() const { return count == 0; }
  node operator[](int k) const { return node{xyz[k][0], xyz[k][1], xyz[k][2]}; }
  void add(double x, double y, double z) {
    xyz[count][0] = x;
    xyz[count][1] = y;
    xyz[count][2] = z;
    ++count;
  }
  double xyz[26][3];  // left unset past `count`
};

// The candidate mask of a bead free to take every one of its 26 steps.
inline constexpr std::uint32_t kEveryStep = ((1u << 27) - 1) & ~(1u << 13);

// The candidates of bead `bead` (from 1) of `list`, a chain of `count` beads.
MoveCandidates around_pos(const Double_list& list, int bead, int count, double link_limit);

// The same candidates of a bead on a lattice point, as a mask over the 27
// points around it: bit 9 (dx + 1) + 3 (dy + 1) + (dz + 1) for the offset
// (dx, dy, dz), so that the bits ascend in the order of the list. `masks`
// keeps the link test's answers by a neighbour's offset (made on first use).
std::uint32_t around_mask(const Double_list& list, int bead, int count, double link_limit,
                          std::unique_ptr<LinkMasks>& masks);
