// Test support: builds a Simulation from a list of bead coordinates (and,
// where a test needs them, hand-made matrices and a fine chain), captures
// what an operation writes to standard output, also on a fatal path, and
// scores a chain by deliberately naive references of the two costs: every
// pair visited, the dense matrices read, nothing cached.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <iomanip>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "restraints/contacts_reader.h"
#include "restraints/matrix.h"
#include "base/failure.h"
#include "refinement/simulation.h"

namespace fixture {

using Bead = std::array<double, 3>;

// Everything the Simulation constructor takes, with the tool's defaults. The
// counts default to the bead lists' lengths, the lattice edge to 5 x
// bead_count and the matrices to all zeros.
struct ModelSetup {
  std::vector<Bead> beads;       // appended to `chain`, in order
  int bead_count = -1;           // -1: beads.size()
  int lattice_size = -1;         // -1: 5 x bead_count
  Matrix contacts;               // empty: bead_count x bead_count zeros
  Matrix delta;                  // empty: bead_count x bead_count zeros
  std::vector<Bead> fine_beads;  // appended to `fine_chain`, in order
  int fine_bead_count = -1;      // -1: fine_beads.size()
  ContactData fine_contacts{0, {}};  // bead_count is set to fine_bead_count when left at 0
  double fine_delta_width = 2.0;
  double temperature = 10.0;
  double rho = 1.0, theta1 = 0.7, mu1 = 20.0, tau = 1.0, beta = 1.0, delta0 = 8.0, phi = 0.1;
  double d1 = 8.0;
  double expansion_index = 0.12;
  std::uint64_t seed = 1;
};

inline Matrix zeros(int n) {
  return Matrix(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
}

inline std::unique_ptr<Simulation> build_model(const ModelSetup& s) {
  const int n = s.bead_count >= 0 ? s.bead_count : static_cast<int>(s.beads.size());
  const int fine_n = s.fine_bead_count >= 0 ? s.fine_bead_count : static_cast<int>(s.fine_beads.size());
  ContactData fine = s.fine_contacts;
  if (fine.bead_count == 0) fine.bead_count = fine_n;
  CostSettings cost;
  cost.delta0 = s.delta0;
  cost.theta1 = s.theta1;
  cost.mu1 = s.mu1;
  cost.rho = s.rho;
  cost.beta = s.beta;
  cost.phi = s.phi;
  cost.tau = s.tau;
  ModelSettings model_settings;
  model_settings.lattice_size = s.lattice_size >= 0 ? s.lattice_size : 5 * n;
  model_settings.temperature = s.temperature;
  model_settings.d1 = s.d1;
  model_settings.expansion_index = s.expansion_index;
  auto restraints = make_restraints(n, s.contacts.empty() ? zeros(n) : s.contacts,
                                                 s.delta.empty() ? zeros(n) : s.delta, fine_n, fine,
                                                 s.fine_delta_width, cost);
  auto model = std::make_unique<Simulation>(std::move(restraints), model_settings, s.seed);
  for (const Bead& b : s.beads) model->state.chain.append_node(b[0], b[1], b[2]);
  for (const Bead& b : s.fine_beads) model->state.fine_chain.append_node(b[0], b[1], b[2]);
  return model;
}

// The beads of a chain, read through its positional getters.
inline std::vector<Bead> beads_of(const Double_list& list) {
  std::vector<Bead> out;
  for (int k = 1; k <= list.size; ++k) {
    const double p = static_cast<double>(k);
    out.push_back({list.get_x_value(p), list.get_y_value(p), list.get_z_value(p)});
  }
  return out;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string new_temp_path() {
  std::string pattern = (std::filesystem::temp_directory_path() / "chromanneal-out-XXXXXX").string();
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  return pattern;
}

// Points file descriptor 1 at `path` until destroyed.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(const std::string& path) {
    std::fflush(stdout);
    saved_ = dup(1);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    dup2(fileno(f), 1);
    std::fclose(f);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  int saved_ = -1;
};

// What `action` writes to standard output when it returns normally.
inline std::string stdout_of(const std::function<void()>& action) {
  const std::string path = new_temp_path();
  {
    StdoutRedirect redirect(path);
    action();
  }
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// Expects `action` to fail and returns what it wrote to standard output,
// followed by the failure's message as the tool's entry point prints it.
inline std::string stdout_of_fatal(const std::function<void()>& action) {
  const std::string path = new_temp_path();
  bool failed = false;
  {
    StdoutRedirect redirect(path);
    try {
      action();
    } catch (const Failure& failure) {
      failed = true;
      report_failure(failure);
    }
  }
  EXPECT_TRUE(failed) << "the action did not fail";
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// A reference value with the sum of the magnitudes of its terms, the scale
// against which rounding differences of a reordered sum are judged.
struct Reference {
  double value = 0.0;
  double scale = 0.0;
};

// True when `actual` matches the reference to `relative` of its scale (both
// not a number counts as a match).
inline ::testing::AssertionResult matches(const Reference& ref, double actual, double relative) {
  if (std::isnan(ref.value) || std::isnan(actual)) {
    if (std::isnan(ref.value) && std::isnan(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reference " << ref.value << ", actual " << actual;
  }
  const double allowed = relative * ref.scale;
  if (std::fabs(actual - ref.value) <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::setprecision(17) << "reference " << ref.value << ", actual " << actual
                                       << ", allowed difference " << allowed;
}

inline double plain_distance(const Bead& a, const Bead& b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// The pair potential as defined: 0 beyond 16, else the Lennard-Jones form with
// its minimum at 8.976 and depth 10 x delta0^2.
inline double plain_potential(double d, double delta0) {
  if (d > 16.0) return 0.0;
  double s6 = std::pow(8.976 / d, 6.0);
  return (s6 * s6 - 2.0 * s6) * (delta0 * delta0 * 10.0);
}

// The magnitude of the two parts of the potential, the scale of its rounding.
inline double plain_potential_scale(double d, double delta0) {
  if (d > 16.0) return 0.0;
  double s6 = std::pow(8.976 / d, 6.0);
  return (s6 * s6 + 2.0 * s6) * (delta0 * delta0 * 10.0);
}

// Cost 1 of bead b (from 1) against beads 1..n of `beads`: one sum per pair
// class, each pair adding the potential once for every class test it passes.
inline Reference reference_cost1(const std::vector<Bead>& beads, int b, const Matrix& contacts, const Matrix& delta,
                                 int n, double delta0, double theta1) {
  double contact = 0.0, near = 0.0, far = 0.0, scale = 0.0;
  const std::size_t row = static_cast<std::size_t>(b - 1);
  for (int k = 1; k <= n; ++k) {
    if (k == b) continue;
    const std::size_t col = static_cast<std::size_t>(k - 1);
    const double d = plain_distance(beads[row], beads[col]);
    const double l = plain_potential(d, delta0), size = plain_potential_scale(d, delta0);
    double c = contacts[row][col], t = delta[row][col];
    if (c == 1.0 || t == 1.0) contact += l, scale += size;
    if (c == 0.0 && t > theta1 && t < 1.0) near += l, scale += size;
    if (c == 0.0 && t <= theta1) far += l, scale += size;
  }
  return {(contact + near) + far, scale};
}

struct RestraintParams {
  double delta0 = 8.0, theta1 = 0.7, mu1 = 20.0, rho = 1.0, beta = 1.0, phi = 0.1, tau = 1.0;
};

// Cost 2 of beads 1..n: every pair i < j adds the term of each class it is in.
inline Reference reference_cost2(const std::vector<Bead>& beads, int n, const Matrix& contacts, const Matrix& delta,
                                 const RestraintParams& p) {
  double contact = 0.0, near = 0.0, far = 0.0, scale = 0.0;
  const double f = p.delta0 / std::pow(p.theta1, 1.0 / 3.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      double d = plain_distance(beads[a], beads[b]);
      double c = contacts[a][b], t = delta[a][b];
      if (c == 1.0 || t == 1.0) {
        double term = (d - p.delta0) * (d - p.delta0) / (p.delta0 * p.delta0);
        contact += term, scale += std::fabs(term);
      }
      if (c == 0.0 && t > p.theta1 && t < 1.0) {
        double r = p.delta0 / std::pow(t, 1.0 / 3.0);
        double term = (1.0 - std::exp(-(d - r) * (d - r) / p.mu1)) * p.beta;
        near += term, scale += std::fabs(term);
      }
      if (c == 0.0 && t <= p.theta1) {
        double term = p.tau / (1.0 + p.phi * std::exp(d - (f - p.rho)));
        far += term, scale += std::fabs(term);
      }
    }
  return {(contact + near) + far, scale};
}

}  // namespace fixture
