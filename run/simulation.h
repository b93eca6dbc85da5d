// The model of one run: the lattice, the scoring and move settings, the
// restraints of the coarse chain (dense matrices) and of the fine chain (its
// contacts, sparse), the two bead chains, the temperature, the cost of the
// last scored move and the run's random generator. Every model operation is a
// member; each is defined in the folder of the subsystem that owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lattice/double_list.h"
#include "lattice/random.h"
#include "restraints/contacts_reader.h"
#include "restraints/matrix.h"
#include "restraints/pair_potential.h"
#include "restraints/pair_weights.h"

class MoveCache;
class LinkMasks;
class RestraintCost;

// Fixed distances of the spacing rules (lattice units).
inline constexpr double kMinDistance = 2.0;                    // least bead distance while growing
inline constexpr double kForbiddenDistance = 2.8284271247461903;  // 2 sqrt 2, never allowed
inline constexpr double kMaxDistance = 3.1622776601683795;     // sqrt 10, longest link while growing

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

class Simulation {
 public:
  int lattice_size;      // edge of the lattice the coarse chain grows on
  int bead_count;        // beads of `chain`
  int fine_bead_count;   // beads at the target resolution of a two-stage run; 0 otherwise
  double delta0, theta1, mu1, rho, beta, phi, tau;  // cost settings
  double expansion_index;  // scale setting of the resolution expansion
  double d1;               // link limit of a move
  double min_distance;     // 2.0
  double max_distance;     // sqrt 10
  double temperature;      // current temperature of the Metropolis rule
  Matrix contact_matrix;   // coarse contact matrix (0/1)
  Matrix delta_matrix;     // coarse delta matrix
  Double_list chain;       // the coarse (or only) chain, from position 1
  double current_cost = 0.0;  // cost of the state kept by the last scored move
  Double_list fine_chain;     // the high-resolution chain of a two-stage run
  ContactData fine_contacts;  // contacts at the target resolution (sparse)
  double fine_delta_width;    // -mu2, for the fine delta where it matters
  Random rng;                 // the run's one generator
  // Lets pair-potential trials on a lattice chain reuse kept candidates and
  // potentials while few moves are kept (the same moves, found faster).
  bool keep_move_cache = true;

  // Parameters in the order of the tool's model; the fine restraints come as
  // contacts plus the delta width instead of dense matrices.
  Simulation(int lattice_size, int bead_count, double min_distance, double max_distance, Matrix contact_matrix,
             double temperature, Matrix delta_matrix, double rho, double theta1, double mu1, double tau, double beta,
             double delta0, double phi, double d1, int fine_bead_count, ContactData fine_contacts,
             double fine_delta_width, double expansion_index, std::uint64_t seed);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Chain initialisation (lattice/chain_init.cpp).
  bool rand_initialize();
  std::vector<node> find_neighbours_init(const Double_list& list);

  // Move candidates (lattice/move_candidates.cpp).
  MoveCandidates around_pos(int chain_selector, int bead, int count, double link_limit) const;
  // The same candidates of a bead on a lattice point, as a mask over the 27
  // points around it: bit 9 (dx + 1) + 3 (dy + 1) + (dz + 1) for the offset
  // (dx, dy, dz), so that the bits ascend in the order of the list.
  std::uint32_t around_mask(int chain_selector, int bead, int count, double link_limit) const;

  // Costs (restraints/pair_potential.cpp, restraints/restraint_cost.cpp).
  double calculate_cost1(double bead, double chain_selector, double count);
  double calculate_cost2(double bead);

  // Metropolis move (lattice/metropolis.cpp).
  bool simulate_once(int cost_mode, int stage);
  // `moves` calls of simulate_once, with the same draws, moves and
  // decisions; a trial that the beads near it settle is not scored in
  // full, and current_cost ends as the cost of the state that the last
  // scored trial left (up to the rounding of its sum). Returns the number
  // of moves kept.
  long long simulate_many(int cost_mode, int stage, long long moves);

  // Resolution expansion (refinement/expansion.cpp).
  // Completes an expansion stopped (by a stop request) before segment
  // `from`: the beads of the remaining segments lie evenly on the straight
  // lines between the scaled coarse beads (scale `scale`, `b` beads per
  // segment). Returns 1, as expand_list does.
  int finish_expansion_on_lines(int from, double scale, int b);
  int expand_list(double res);
  // Frees the coarse chain's restraints (its matrices and what was built
  // from them) once that chain is annealed and only read, so that the fine
  // chain can take their memory (run/simulation.cpp). Scoring the coarse
  // chain afterwards ends the run with a message.
  void release_coarse_restraints();

  // Structure writers (refinement/structure_writers.cpp).
  void print_list_to_file(const char* path);
  void print_pdb_format();
  // Writes `fine_chain` in the fine-structure layout; false on a write error.
  bool print_fine_structure(const std::string& path, bool* opened);
  // Writes `chain` in the same layout (a one-stage run below 0.5 Mb, or a
  // two-stage run stopped before its expansion); false on a write error.
  bool print_chain_in_fine_layout(const std::string& path, bool* opened);

 private:
  struct BeadCosts {
    double old_cost;
    double new_cost;
  };
  Double_list& chain_of(int selector) { return selector == 2 ? fine_chain : chain; }
  // The pair weights of a chain, built on first use.
  const PairWeights& weights_of(int selector) {
    const std::unique_ptr<PairWeights>& built = selector == 2 ? fine_weights_ : coarse_weights_;
    return built ? *built : build_weights(selector);
  }
  const PairWeights& build_weights(int selector);
  // Pair-potential cost of bead `index` (0-based) against beads 0..n-1 of
  // `list`, at its place and at (x, y, z), in one pass over its neighbours.
  BeadCosts cost1_move(const Double_list& list, const PairWeights& weights, int index, int n, double x, double y,
                       double z) const;
  // Bounds of the change new cost - old cost that cost1_move would give,
  // from the beads near the two places alone (the others can add little);
  // false when the bounds cannot be had this way. The bead and (x, y, z)
  // must be lattice points of the index (SpatialIndex::whole); `own` is
  // where the index packs the bead (SpatialIndex::packed_of).
  bool cost1_change_bounds(const Double_list& list, const PairWeights& weights, int index, const std::uint32_t* own,
                           int n, double x, double y, double z, double& low, double& high) const;
  // Restraint cost: the whole coarse chain, kept up to date move by move.
  RestraintCost& restraint_cost();
  // One trial of simulate_once; in a batch, `settling` lets the beads near
  // the move settle it (lattice/metropolis.cpp).
  struct Settling;
  bool trial(int cost_mode, int stage, Settling* settling);
  // The move cache of a chain when its pair potential can be kept, or null
  // (lattice/metropolis.cpp).
  MoveCache* move_cache_for(int selector, const Double_list& list, int count);
  bool cached_trial(MoveCache& cache, int selector, Double_list& list, int count);
  bool next_bead_fits(const Double_list& list, double x, double y, double z) const;

  PairPotential potential_;
  std::unique_ptr<PairWeights> coarse_weights_;
  std::unique_ptr<PairWeights> fine_weights_;
  std::unique_ptr<RestraintCost> restraint_cost_;
  std::unique_ptr<MoveCache> coarse_moves_;
  std::unique_ptr<MoveCache> fine_moves_;
  // The link test's answers by a neighbour's offset (lattice/move_candidates.cpp).
  mutable std::unique_ptr<LinkMasks> link_masks_;
  bool coarse_released_ = false;  // see release_coarse_restraints
  // Ends the run when the coarse restraints are needed after their release.
  void require_coarse_restraints() const;
};
