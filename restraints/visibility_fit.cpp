// The visibility fit (see visibility_fit.h). The negative log-likelihood
// over free coordinates x and log-visibilities v of the counted beads,
//   sum over pairs of counted beads  lambda e^(v_i + v_j) r^-k - c (v_i + v_j - k log r)
//   + sum over links  w lambda (|x_i - x_i+1| - 1)^2  +  lambda m mean(v)^2 / 2,
// r = max(d, nearest), is minimised by limited-memory BFGS from a random
// walk, first with a larger floor (a smoother likelihood); the last term fixes the visibilities' common scale, which lambda
// (the mean count of adjacent pairs of counted beads) already carries. The
// expected counts are summed over every pair in one branch-free loop, the
// counts' own terms over the counted pairs after it.
#include "restraints/visibility_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "restraints/balancing.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fit's problem: its beads, counted pairs, and the objective with its gradient.
class Likelihood {
 public:
  Likelihood(const ContactData& data, const VisibilityFitSettings& s) : s_(s), n_(std::max(data.bead_count, 0)) {
    const std::size_t n = static_cast<std::size_t>(n_);
    compact_.assign(n, -1);
    std::vector<double> seen(n, 0.0);
    for (std::size_t k = 0; k < data.pairs.size(); ++k) {
      const double c = k < data.counts.size() ? static_cast<double>(data.counts[k]) : 1.0;
      const auto [a, b] = data.pairs[k];
      if (c <= 0.0 || a < 0 || b >= n_ || a >= b) continue;
      seen[static_cast<std::size_t>(a)] = seen[static_cast<std::size_t>(b)] = 1.0;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (seen[i] > 0.0) {
        compact_[i] = static_cast<int>(beads_.size());
        beads_.push_back(static_cast<int>(i));
      }
    double adjacent_pairs = 0.0, adjacent_counts = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) adjacent_pairs += compact_[i] >= 0 && compact_[i + 1] >= 0;
    for (std::size_t k = 0; k < data.pairs.size(); ++k) {
      const double c = k < data.counts.size() ? static_cast<double>(data.counts[k]) : 1.0;
      const auto [a, b] = data.pairs[k];
      if (c <= 0.0 || a < 0 || b >= n_ || a >= b) continue;
      pairs_.push_back({compact_[static_cast<std::size_t>(a)], compact_[static_cast<std::size_t>(b)], c});
      if (b == a + 1) adjacent_counts += c;
    }
    lambda_ = adjacent_pairs > 0.0 && adjacent_counts > 0.0 ? adjacent_counts / adjacent_pairs : 1.0;
    const std::size_t m = beads_.size();
    xs_.resize(m);
    ys_.resize(m);
    zs_.resize(m);
    seen_.resize(m);
    gx_.resize(m);
    gy_.resize(m);
    gz_.resize(m);
    row_mu_.resize(m);
    row_x_.resize(m);
    row_y_.resize(m);
    row_z_.resize(m);
  }

  // Pairs nearer than this score as at it.
  void set_nearest(double nearest) { s_.nearest = nearest; }
  int beads() const { return n_; }
  int counted() const { return static_cast<int>(beads_.size()); }
  int counted_bead(int c) const { return beads_[static_cast<std::size_t>(c)]; }
  // Parameters: x y z of every bead, then v of each counted bead.
  std::size_t size() const { return 3 * static_cast<std::size_t>(n_) + beads_.size(); }

  double value(const std::vector<double>& p, std::vector<double>& g) {
    const std::size_t n = static_cast<std::size_t>(n_), m = beads_.size();
    g.assign(p.size(), 0.0);
    const double* v = p.data() + 3 * n;
    double* gv = g.data() + 3 * n;
    for (std::size_t c = 0; c < m; ++c) {
      const std::size_t i = static_cast<std::size_t>(beads_[c]);
      xs_[c] = p[3 * i];
      ys_[c] = p[3 * i + 1];
      zs_[c] = p[3 * i + 2];
      seen_[c] = std::exp(v[c]);
    }
    std::fill(gx_.begin(), gx_.end(), 0.0);
    std::fill(gy_.begin(), gy_.end(), 0.0);
    std::fill(gz_.begin(), gz_.end(), 0.0);
    const double nearest2 = s_.nearest * s_.nearest, half_k = 0.5 * s_.exponent, k = s_.exponent;
    const bool cubic = std::fabs(k - 3.0) < 1e-12;
    double f = 0.0;
    // The expected counts of every pair a < b: each row's terms in one
    // loop without sums (which the compiler runs several pairs at a time),
    // then summed.
    for (std::size_t a = 0; a < m; ++a) {
      const double xa = xs_[a], ya = ys_[a], za = zs_[a], ba = lambda_ * seen_[a];
      const std::size_t len = m - a - 1;
      const double *xb = xs_.data() + a + 1, *yb = ys_.data() + a + 1, *zb = zs_.data() + a + 1;
      const double* sb = seen_.data() + a + 1;
      double *gvb = gv + a + 1, *gxb = gx_.data() + a + 1, *gyb = gy_.data() + a + 1, *gzb = gz_.data() + a + 1;
      double *rm = row_mu_.data(), *rx = row_x_.data(), *ry = row_y_.data(), *rz = row_z_.data();
      const Row row{xa, ya, za, ba, xb, yb, zb, sb, gvb, gxb, gyb, gzb, rm, rx, ry, rz};
      if (cubic)
        row_terms<true>(row, len, nearest2, half_k, k);
      else
        row_terms<false>(row, len, nearest2, half_k, k);
      const double sum = row_sum(rm, len);
      f += sum;
      gv[a] += sum;
      gx_[a] += row_sum(rx, len);
      gy_[a] += row_sum(ry, len);
      gz_[a] += row_sum(rz, len);
    }
    // The counts' own terms: -c (v_a + v_b) + c k log r.
    for (const Pair& q : pairs_) {
      const std::size_t a = static_cast<std::size_t>(q.a), b = static_cast<std::size_t>(q.b);
      const double dx = xs_[a] - xs_[b], dy = ys_[a] - ys_[b], dz = zs_[a] - zs_[b];
      const double d2 = dx * dx + dy * dy + dz * dz;
      f += q.count * (half_k * std::log(std::max(d2, nearest2)) - v[a] - v[b]);
      gv[a] -= q.count;
      gv[b] -= q.count;
      if (d2 > nearest2) {
        const double pull = q.count * k / d2;
        gx_[a] += pull * dx;
        gy_[a] += pull * dy;
        gz_[a] += pull * dz;
        gx_[b] -= pull * dx;
        gy_[b] -= pull * dy;
        gz_[b] -= pull * dz;
      }
    }
    for (std::size_t c = 0; c < m; ++c) {
      const std::size_t i = static_cast<std::size_t>(beads_[c]);
      g[3 * i] += gx_[c];
      g[3 * i + 1] += gy_[c];
      g[3 * i + 2] += gz_[c];
    }
    // The links, every bead's.
    const double stiff = s_.link_weight * lambda_;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double dx = p[3 * i] - p[3 * i + 3], dy = p[3 * i + 1] - p[3 * i + 4], dz = p[3 * i + 2] - p[3 * i + 5];
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      f += stiff * (d - 1.0) * (d - 1.0);
      if (d > 0.0) {
        const double pull = 2.0 * stiff * (d - 1.0) / d;
        g[3 * i] += pull * dx;
        g[3 * i + 1] += pull * dy;
        g[3 * i + 2] += pull * dz;
        g[3 * i + 3] -= pull * dx;
        g[3 * i + 4] -= pull * dy;
        g[3 * i + 5] -= pull * dz;
      }
    }
    // The visibilities' scale.
    if (m > 0) {
      const double mean = std::accumulate(v, v + m, 0.0) / static_cast<double>(m);
      f += 0.5 * lambda_ * static_cast<double>(m) * mean * mean;
      for (std::size_t c = 0; c < m; ++c) gv[c] += lambda_ * mean;
    }
    return f;
  }

 private:
  struct Pair {
    int a, b;  // counted beads (compact), a < b
    double count;
  };
  VisibilityFitSettings s_;
  int n_;
  std::vector<int> compact_;  // each bead's place among the counted beads, -1 for the others
  std::vector<int> beads_;    // the counted beads, ascending
  std::vector<Pair> pairs_;
  double lambda_ = 1.0;
  // Per evaluation: the counted beads' coordinates, e^v, and gradients.
  std::vector<double> xs_, ys_, zs_, seen_, gx_, gy_, gz_;
  std::vector<double> row_mu_, row_x_, row_y_, row_z_;  // one row's terms
  // One row's arrays: bead a's place and lambda e^v_a; the beads after it
  // (places, e^v, gradients); the row's terms, to be summed.
  struct Row {
    double xa, ya, za, ba;
    const double *xb, *yb, *zb, *sb;
    double *gvb, *gxb, *gyb, *gzb;
    double *rm, *rx, *ry, *rz;
  };
  // The expected counts of one row and their gradients, without sums.
  template <bool kCubic>
  static void row_terms(const Row& r, std::size_t len, double nearest2, double half_k, double k) {
    for (std::size_t t = 0; t < len; ++t) {
      const double dx = r.xa - r.xb[t], dy = r.ya - r.yb[t], dz = r.za - r.zb[t];
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double inverse = 1.0 / std::max(d2, nearest2);
      const double fall = kCubic ? inverse * std::sqrt(inverse) : std::pow(inverse, half_k);
      const double mu = r.ba * r.sb[t] * fall;
      // d mu / d x_a = -k mu / d^2 (x_a - x_b) where d is above the floor.
      const double pull = d2 > nearest2 ? -k * mu * inverse : 0.0;
      r.gvb[t] += mu;
      r.gxb[t] -= pull * dx;
      r.gyb[t] -= pull * dy;
      r.gzb[t] -= pull * dz;
      r.rm[t] = mu;
      r.rx[t] = pull * dx;
      r.ry[t] = pull * dy;
      r.rz[t] = pull * dz;
    }
  }
  // The sum of v[0..len), four partial sums at a time.
  static double row_sum(const double* v, std::size_t len) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t t = 0;
    for (; t + 4 <= len; t += 4) {
      s0 += v[t];
      s1 += v[t + 1];
      s2 += v[t + 2];
      s3 += v[t + 3];
    }
    for (; t < len; ++t) s0 += v[t];
    return (s0 + s1) + (s2 + s3);
  }
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Limited-memory BFGS with a backtracking line search, from `p`; returns the
// value at the end (p holds its parameters) and counts the iterations.
double minimise(Likelihood& problem, std::vector<double>& p, int max_iterations, int& iterations) {
  constexpr std::size_t kMemory = 8;
  constexpr double kArmijo = 1e-4;
  constexpr double kRelativeDecrease = 2e-9;  // stop once an iteration gains less than this share
  constexpr int kBacktracks = 50;
  std::vector<double> g, trial_g, d(p.size()), trial(p.size());
  double f = problem.value(p, g);
  std::vector<std::vector<double>> s_hist, y_hist;
  std::vector<double> rho_hist;
  iterations = 0;
  for (; iterations < max_iterations; ++iterations) {
    // d = -H g by the two-loop recursion.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = -g[i];
    std::vector<double> alpha(s_hist.size());
    for (std::size_t h = s_hist.size(); h-- > 0;) {
      alpha[h] = rho_hist[h] * dot(s_hist[h], d);
      for (std::size_t i = 0; i < d.size(); ++i) d[i] -= alpha[h] * y_hist[h][i];
    }
    if (!s_hist.empty()) {
      const double gamma = dot(s_hist.back(), y_hist.back()) / dot(y_hist.back(), y_hist.back());
      for (double& x : d) x *= gamma;
    } else {
      const double norm = std::sqrt(dot(g, g));
      if (norm == 0.0) break;
      for (double& x : d) x /= std::max(norm, 1.0);
    }
    for (std::size_t h = 0; h < s_hist.size(); ++h) {
      const double beta = rho_hist[h] * dot(y_hist[h], d);
      for (std::size_t i = 0; i < d.size(); ++i) d[i] += (alpha[h] - beta) * s_hist[h][i];
    }
    double slope = dot(g, d);
    if (!(slope < 0.0)) {
      // Not a descent direction: start the memory afresh along -g.
      s_hist.clear();
      y_hist.clear();
      rho_hist.clear();
      const double norm = std::sqrt(dot(g, g));
      if (norm == 0.0) break;
      for (std::size_t i = 0; i < d.size(); ++i) d[i] = -g[i] / std::max(norm, 1.0);
      slope = dot(g, d);
    }
    // Backtracking: a step of 1 first, then the least of the quadratic
    // through f, the slope and the trial's value (at least a tenth of the step).
    double step = 1.0, trial_f = f;
    bool found = false;
    for (int h = 0; h < kBacktracks; ++h) {
      for (std::size_t i = 0; i < p.size(); ++i) trial[i] = p[i] + step * d[i];
      trial_f = problem.value(trial, trial_g);
      if (std::isfinite(trial_f) && trial_f <= f + kArmijo * step * slope) {
        found = true;
        break;
      }
      const double curve = trial_f - f - slope * step;
      const double least = std::isfinite(trial_f) && curve > 0.0 ? -slope * step * step / (2.0 * curve) : 0.5 * step;
      step = std::clamp(least, 0.1 * step, 0.5 * step);
    }
    if (!found) break;
    std::vector<double> s(p.size()), y(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      s[i] = trial[i] - p[i];
      y[i] = trial_g[i] - g[i];
    }
    const double sy = dot(s, y);
    const double gain = f - trial_f;
    p.swap(trial);
    g.swap(trial_g);
    f = trial_f;
    if (sy > 1e-12 * std::sqrt(dot(s, s) * dot(y, y))) {
      if (s_hist.size() == kMemory) {
        s_hist.erase(s_hist.begin());
        y_hist.erase(y_hist.begin());
        rho_hist.erase(rho_hist.begin());
      }
      s_hist.push_back(std::move(s));
      y_hist.push_back(std::move(y));
      rho_hist.push_back(1.0 / sy);
    }
    if (gain <= kRelativeDecrease * std::max(std::fabs(f), 1.0)) {
      ++iterations;
      break;
    }
  }
  return f;
}

// A random walk of steps with normal components of variance 1/3 (a mean
// squared step of 1), from a generator of the start's own.
void random_walk(int start, int n, std::vector<double>& p) {
  std::mt19937_64 draw(static_cast<std::uint64_t>(start) + 1);
  auto uniform = [&] { return (static_cast<double>(draw() >> 11) + 0.5) * 0x1.0p-53; };
  const double sd = std::sqrt(1.0 / 3.0);
  for (int i = 0; i < 3 * n; ++i) {
    const double step = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform()) * sd;
    p[static_cast<std::size_t>(i)] = i < 3 ? 0.0 : p[static_cast<std::size_t>(i - 3)] + step;
  }
}

}  // namespace

VisibilityFitOutcome fit_visibility(ContactData& data, const VisibilityFitSettings& settings) {
  Likelihood problem(data, settings);
  const std::size_t n = static_cast<std::size_t>(problem.beads());
  const std::size_t m = static_cast<std::size_t>(problem.counted());
  VisibilityFitOutcome outcome;
  std::vector<double> best;
  if (m >= 2) {
    double best_f = std::numeric_limits<double>::infinity();
    for (int start = 0; start < std::max(settings.starts, 1); ++start) {
      std::vector<double> p(problem.size(), 0.0);
      random_walk(start, problem.beads(), p);
      int iterations = 0;
      if (settings.first_nearest > settings.nearest) {
        problem.set_nearest(settings.first_nearest);
        minimise(problem, p, settings.first_iterations, iterations);
        problem.set_nearest(settings.nearest);
      }
      const double f = minimise(problem, p, settings.max_iterations, iterations);
      if (f < best_f || best.empty()) {
        best_f = f;
        best = std::move(p);
        outcome.iterations = iterations;
      }
    }
  }
  // Visibilities e^v over their median; the beads seen too little masked.
  std::vector<double> seen(m, 1.0);
  if (!best.empty())
    for (std::size_t c = 0; c < m; ++c) seen[c] = std::exp(best[3 * n + c]);
  double mid = 1.0;
  if (m > 0) {
    std::vector<double> sorted(seen);
    std::sort(sorted.begin(), sorted.end());
    mid = m % 2 == 1 ? sorted[m / 2] : 0.5 * (sorted[m / 2 - 1] + sorted[m / 2]);
  }
  data.weights.assign(n, kNaN);
  for (std::size_t c = 0; c < m; ++c)
    if (seen[c] >= settings.masked_below * mid)
      data.weights[static_cast<std::size_t>(problem.counted_bead(static_cast<int>(c)))] = mid / seen[c];
  data.balance = "fit";
  apply_weights(data);
  outcome.masked = masked_beads(data);
  return outcome;
}
