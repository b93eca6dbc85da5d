// The bead chain: a doubly linked list of `node` records addressed by
// position from 1, with the messages of every misuse. The nodes live in
// blocks beside the links, so bead p is reached and a bead appended in
// constant time; a spatial index of the beads is kept in step with every
// change. The list owns its nodes; it is not copyable.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/kernels/bead_places.h"
#include "lattice/spatial_index.h"

// One bead or lattice point. In a candidate list only x, y and z carry
// meaning; the links are neither set nor read there.
struct node {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  node* next = nullptr;
  node* prev = nullptr;
};
static_assert(sizeof(node) == BeadPlaces::kStride * sizeof(double) && offsetof(node, x) == 0 &&
                  offsetof(node, y) == sizeof(double) && offsetof(node, z) == 2 * sizeof(double),
              "the kernels read a bead's x, y and z as the chain keeps them");

// The failures of the chain's getters, also met by readers of the chain
// that read it as the getters would.
inline constexpr const char* kEmptyChainGet = "Fatal Error: Cannot get the value of node, list is empty!\n";
inline constexpr const char* kBeyondGet = "This is beyond the number of node in the list! Cannot get value!\n";
inline constexpr const char* kBadPosition = "Position of the list starting from 1. Invalid position number!\n";

class Double_list {
 public:
  node* head = nullptr;  // first bead; none when empty
  int size = 0;          // number of beads

  Double_list() = default;
  Double_list(const Double_list&) = delete;
  Double_list& operator=(const Double_list&) = delete;

  void append_node(double x, double y, double z);
  double get_x_value(double position) const;
  double get_y_value(double position) const;
  double get_z_value(double position) const;
  void set_value(double position, double x, double y, double z);
  void clear();

  // The bead at 0-based index i (0 <= i < size), without checks: for the
  // model's own loops, which stay within the chain.
  node& at(int i) { return blocks_[static_cast<std::size_t>(i) >> kBlockBits][static_cast<std::size_t>(i) & kBlockMask]; }
  const node& at(int i) const {
    return blocks_[static_cast<std::size_t>(i) >> kBlockBits][static_cast<std::size_t>(i) & kBlockMask];
  }
  // Moves the bead at 0-based index i, keeping the spatial index in step.
  void move_bead(int i, double x, double y, double z) {
    node& n = at(i);
    off_lattice_ += static_cast<int>(!on_lattice(x, y, z)) - static_cast<int>(!on_lattice(n.x, n.y, n.z));
    n.x = x;
    n.y = y;
    n.z = z;
    index_.move(i, x, y, z);
    ++version_;
  }
  // The same for a bead that moves between two lattice points of the index
  // (SpatialIndex::whole at both): nothing to recount.
  void step_bead(int i, double x, double y, double z) {
    node& n = at(i);
    n.x = x;
    n.y = y;
    n.z = z;
    index_.step(i, x, y, z);
    ++version_;
  }
  const SpatialIndex& index() const { return index_; }
  // Several chains on one lattice (a genome's chromosomes, beads in order):
  // the first bead (0-based) of each; bead i + 1 then starts a chain and has
  // no link to bead i. Kept when the list is cleared; empty: one chain.
  void set_chain_starts(const std::vector<int>& starts) {
    chain_starts_ = starts;
    free_end_.clear();
    for (int s : starts) {
      if (s <= 0) continue;
      if (free_end_.size() < static_cast<std::size_t>(s)) free_end_.resize(static_cast<std::size_t>(s), 0);
      free_end_[static_cast<std::size_t>(s) - 1] = 1;
    }
  }
  // Whether bead i (0-based) is linked to bead i + 1, as far as chains go
  // (the chain's own ends are the caller's).
  bool linked_to_next(int i) const {
    return free_end_.empty() || i < 0 || static_cast<std::size_t>(i) >= free_end_.size() ||
           free_end_[static_cast<std::size_t>(i)] == 0;
  }
  bool several_chains() const { return !free_end_.empty(); }
  const std::vector<int>& chain_starts() const { return chain_starts_; }
  // The beads' places for the kernels (base/kernels/bead_places.h).
  BeadPlaces places() const { return BeadPlaces{block_places_.data()}; }
  // Changes whenever a bead is appended, moved or the list is cleared.
  std::uint64_t version() const { return version_; }
  // True when every bead sits on a lattice point (whole-number coordinates).
  bool all_on_lattice() const { return off_lattice_ == 0; }
  static bool on_lattice(double x, double y, double z) { return whole(x) && whole(y) && whole(z); }
  // A whole number (every double from 2^52 on is one; a conversion is
  // cheaper than a call to trunc).
  static bool whole(double v) {
    if (!(std::fabs(v) < 0x1p52)) return !std::isnan(v);
    return v == static_cast<double>(static_cast<long long>(v));
  }

 private:
  static constexpr std::size_t kBlockBits = BeadPlaces::kBlockBits;
  static constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;
  // 0-based index of the bead at `position` for a getter, or ends the run.
  int locate_for_get(double position, const char* empty_message) const;

  std::vector<std::unique_ptr<node[]>> blocks_;
  std::vector<const double*> block_places_;  // each block's first x, for places()
  node* tail_ = nullptr;
  SpatialIndex index_;
  std::uint64_t version_ = 0;
  int off_lattice_ = 0;  // beads with a coordinate that is not a whole number
  std::vector<std::uint8_t> free_end_;  // bead i ends its chain (no link to i + 1); empty: one chain
  std::vector<int> chain_starts_;       // as set
};
