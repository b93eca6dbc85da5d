// The beads' places as the chain keeps them, for the kernels: blocks of
// 2^kBlockBits beads, each bead a record of kStride doubles that starts with
// its x, y and z. Read-only view; valid while the chain gains no block.
#pragma once

#include <cstddef>

struct BeadPlaces {
  static constexpr std::size_t kBlockBits = 12;
  static constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;
  static constexpr std::size_t kStride = 5;  // x, y, z and the chain's two links

  const double* const* blocks;  // each block's first x

  // The x, y and z of bead i.
  const double* at(int i) const {
    return blocks[static_cast<std::size_t>(i) >> kBlockBits] + (static_cast<std::size_t>(i) & kBlockMask) * kStride;
  }
};
