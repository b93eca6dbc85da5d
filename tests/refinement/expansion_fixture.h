// Test support for the resolution expansion: builds a model whose coarse
// chain holds given coordinates (or a random chain grown by the model's own
// initialisation), ready for expand_list, and captures what expand_list prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refinement/simulation.h"

namespace expansion_fixture {

struct Point {
  double x, y, z;
};

inline Matrix zero_matrix(int n) {
  return Matrix(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
}

// A model of `n` coarse beads (the first of them at `coarse`), with default
// cost settings; `count_expansion` as a count run expands.
inline std::unique_ptr<Simulation> make_model_of(int n, const std::vector<Point>& coarse, int fine_bead_count,
                                                 const ContactData& fine, double expansion_index, std::uint64_t seed,
                                                 bool count_expansion = false) {
  ModelSettings settings;
  settings.lattice_size = 5 * n;
  settings.expansion_index = expansion_index;
  settings.count_expansion = count_expansion;
  auto restraints = make_restraints(n, zero_matrix(n), zero_matrix(n), fine_bead_count, fine, 2.0,
                                                 CostSettings{});
  auto model = std::make_unique<Simulation>(std::move(restraints), settings, seed);
  for (const Point& p : coarse) model->state.chain.append_node(p.x, p.y, p.z);
  return model;
}

// A model with `coarse.size()` coarse beads at the given places, the fine
// bead count `fine_bead_count`, no fine contacts and default cost settings.
inline std::unique_ptr<Simulation> make_model(const std::vector<Point>& coarse, int fine_bead_count,
                                              double expansion_index, std::uint64_t seed = 1,
                                              bool count_expansion = false) {
  const int n = static_cast<int>(coarse.size());
  ContactData fine;
  fine.bead_count = fine_bead_count > 0 ? fine_bead_count : 1;
  return make_model_of(n, coarse, fine_bead_count, fine, expansion_index, seed, count_expansion);
}

// The coordinates of a chain of `n` beads grown by the model's initialisation.
inline std::vector<Point> random_coarse_chain(int n, std::uint64_t seed) {
  ContactData none;
  auto model = make_model_of(n, {}, 0, none, 0.12, seed);
  testing::internal::CaptureStdout();  // retry messages, if any
  while (!model->rand_initialize()) {
  }
  testing::internal::GetCapturedStdout();
  std::vector<Point> points;
  for (int k = 0; k < model->state.chain.size; ++k) {
    const node& b = model->state.chain.at(k);
    points.push_back({b.x, b.y, b.z});
  }
  return points;
}

// Runs expand_list(res) and returns what it printed.
inline std::string expand(Simulation& model, double res) {
  testing::internal::CaptureStdout();
  model.expand_list(res);
  return testing::internal::GetCapturedStdout();
}

inline Point fine_bead(const Simulation& model, int position) {
  const node& b = model.state.fine_chain.at(position - 1);
  return {b.x, b.y, b.z};
}

// The closing message of the expansion for `fallbacks`, `fine_count` and the
// index as the tool prints it (`index_text`).
inline std::string expansion_message(int fallbacks, int fine_count, const std::string& index_text) {
  return std::to_string(fallbacks) + " out of " + std::to_string(fine_count) +
         "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
         "high-resolution beads. Usually this is OK; and you do not need to anything. But if you want, you can "
         "slightly increase the expansion index by -e parameter. The current expansion index is " +
         index_text + ".\n";
}

}  // namespace expansion_fixture
