// Test support for the resolution expansion: builds a model whose coarse
// chain holds given coordinates (or a random chain grown by the model's own
// initialisation), ready for expand_list, and captures what expand_list prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/simulation.h"

namespace expansion_fixture {

struct Point {
  double x, y, z;
};

inline Matrix zero_matrix(int n) {
  return Matrix(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
}

// A model with `coarse.size()` coarse beads at the given places, the fine
// bead count `fine_bead_count`, no fine contacts and default cost settings.
inline std::unique_ptr<Simulation> make_model(const std::vector<Point>& coarse, int fine_bead_count,
                                              double expansion_index, std::uint64_t seed = 1) {
  const int n = static_cast<int>(coarse.size());
  ContactData fine;
  fine.bead_count = fine_bead_count > 0 ? fine_bead_count : 1;
  auto model = std::make_unique<Simulation>(5 * n, n, 2.0, 3.1622776601683795, zero_matrix(n), 10.0, zero_matrix(n),
                                            1.0, 0.7, 20.0, 1.0, 1.0, 8.0, 0.1, 8.0, fine_bead_count, fine, 2.0,
                                            expansion_index, seed);
  for (const Point& p : coarse) model->chain.append_node(p.x, p.y, p.z);
  return model;
}

// The coordinates of a chain of `n` beads grown by the model's initialisation.
inline std::vector<Point> random_coarse_chain(int n, std::uint64_t seed) {
  auto model = make_model({}, 0, 0.12, seed);
  model->lattice_size = 5 * n;
  model->bead_count = n;
  testing::internal::CaptureStdout();  // retry messages, if any
  while (!model->rand_initialize()) {
  }
  testing::internal::GetCapturedStdout();
  std::vector<Point> points;
  for (int k = 0; k < model->chain.size; ++k) {
    const node& b = model->chain.at(k);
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
  const node& b = model.fine_chain.at(position - 1);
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
