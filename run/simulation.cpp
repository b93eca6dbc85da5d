// Construction of the model of one run (see simulation.h).
#include "run/simulation.h"

#include "lattice/link_masks.h"
#include "lattice/move_cache.h"
#include "restraints/restraint_cost.h"
#include "base/failure.h"

// The matrices and fine contacts are taken by value and moved into the members. The weights,
// restraint cost and move caches are not set here: they start as null pointers.
Simulation::Simulation(int lattice_size_, int bead_count_, double min_distance_, double max_distance_,
                       Matrix contact_matrix_, double temperature_, Matrix delta_matrix_, double rho_, double theta1_,
                       double mu1_, double tau_, double beta_, double delta0_, double phi_, double d1_,
                       int fine_bead_count_, ContactData fine_contacts_, double fine_delta_width_,
                       double expansion_index_, std::uint64_t seed)
    : lattice_size(lattice_size_),
      bead_count(bead_count_),
      fine_bead_count(fine_bead_count_),
      delta0(delta0_),
      theta1(theta1_),
      mu1(mu1_),
      rho(rho_),
      beta(beta_),
      phi(phi_),
      tau(tau_),
      expansion_index(expansion_index_),
      d1(d1_),
      min_distance(min_distance_),
      max_distance(max_distance_),
      temperature(temperature_),
      contact_matrix(std::move(contact_matrix_)),
      delta_matrix(std::move(delta_matrix_)),
      fine_contacts(std::move(fine_contacts_)),
      fine_delta_width(fine_delta_width_),
      rng(seed),
      potential_(delta0_) {}

// Defined here because the header only declares MoveCache, LinkMasks and RestraintCost, and
// unique_ptr needs their full types to delete them.
Simulation::~Simulation() = default;

void Simulation::release_coarse_restraints() {
  // The swap hands the contents to an empty temporary, which frees them at the end of the
  // statement; clearing a vector could keep its capacity.
  Matrix().swap(contact_matrix);
  Matrix().swap(delta_matrix);
  coarse_weights_.reset();
  restraint_cost_.reset();
  coarse_moves_.reset();
  // A null coarse_weights_ also means "not built yet", so this flag is needed to tell released
  // restraints from unused ones. The fine chain's members are left alone.
  coarse_released_ = true;
}

void Simulation::require_coarse_restraints() const {
  if (coarse_released_) fail("Internal error: the coarse chain was scored after its restraints were released\n");
}
