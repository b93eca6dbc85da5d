// The genomic place of every bead of a chain: the chromosome's name, the bin
// size and, where known, the chromosome's length (and, in a balanced count
// run, each bead's weight). Bead k (from 1) covers
// (k-1) x bin to k x bin base pairs, the last one clipped to the length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "restraints/contact_data.h"

struct BeadGenome {
  std::string chrom = ".";      // the chromosome's name; "." when not known
  std::int64_t bin_size = 0;    // base pairs per bead
  std::int64_t chrom_size = 0;  // the chromosome's length in base pairs; 0 when not known
  // A balanced count run's weight of each bead (NaN where masked), for the
  // chain at this bin size; empty: no weights to show.
  std::vector<double> weights{};
  // A genome's chromosomes (one chain each, beads in order); empty for one.
  GenomeChains chains{};

  // Bead k (from 1) of a genome: the place of its chromosome in `chains`
  // (0 for a single chromosome), its number from 1 within that chromosome,
  // the chromosome's name and length.
  std::size_t chain_of(std::int64_t k) const { return chains.empty() ? 0 : chains.chain_of(static_cast<int>(k - 1)); }
  std::int64_t local(std::int64_t k) const { return chains.empty() ? k : k - chains.starts[chain_of(k)]; }
  const std::string& chrom_of(std::int64_t k) const { return chains.empty() ? chrom : chains.names[chain_of(k)]; }
  std::int64_t size_of(std::int64_t k) const { return chains.empty() ? chrom_size : chains.sizes[chain_of(k)]; }

  // First base pair of bead `k` (from 1) on its chromosome.
  std::int64_t start(std::int64_t k) const { return (local(k) - 1) * bin_size; }
  // End (exclusive) of bead `k`: its number within its chromosome x bin, or
  // the chromosome's end where it is known and comes first (never before
  // the bead's start).
  std::int64_t end(std::int64_t k) const {
    const std::int64_t full = local(k) * bin_size, size = size_of(k);
    if (size <= 0 || size >= full) return full;
    return std::max(size, start(k));
  }
};
