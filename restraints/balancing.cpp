// Balanced counts (see balancing.h). Iterative correction reads the pairs
// once per round (memory grows with the pairs, never with the square of the
// beads): each round divides every bead's bias by its marginal over the mean
// nonzero marginal, until the marginals are flat.
#include "restraints/balancing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The median as numpy takes it (the mean of the middle two of an even number).
double median(std::vector<double> v) {
  const std::size_t n = v.size();
  std::sort(v.begin(), v.end());
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

const BalanceMethod* balance_method(const std::string& word) {
  for (const BalanceMethod& m : kBalanceMethods)
    if (word == m.word) return &m;
  return nullptr;
}

std::string balance_words() {
  std::string out;
  const std::size_t n = std::size(kBalanceMethods);
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out += k + 1 == n ? " or " : ", ";
    out += kBalanceMethods[k].word;
  }
  return out;
}

int masked_beads(const ContactData& data) {
  int masked = 0;
  for (double w : data.weights) masked += std::isnan(w);
  return masked;
}

void apply_weights(ContactData& data) {
  data.balanced.assign(data.pairs.size(), 0.0);
  for (std::size_t k = 0; k < data.pairs.size(); ++k) {
    const double w = data.weights[static_cast<std::size_t>(data.pairs[k].first)] *
                     data.weights[static_cast<std::size_t>(data.pairs[k].second)];
    data.balanced[k] = std::isnan(w) ? 0.0 : static_cast<double>(data.counts[k]) * w;
  }
}

IceOutcome ice_balance(ContactData& data, const IceSettings& s) {
  const std::size_t n = static_cast<std::size_t>(std::max(data.bead_count, 0));
  // The pixels that take part: far enough from the diagonal, counted.
  std::vector<std::size_t> used;
  for (std::size_t k = 0; k < data.pairs.size(); ++k) {
    const auto [a, b] = data.pairs[k];
    if (b - a >= s.ignored_diagonals && k < data.counts.size() && data.counts[k] > 0) used.push_back(k);
  }
  std::vector<double> marginal(n, 0.0), nonzero(n, 0.0);
  for (std::size_t k : used) {
    const auto [a, b] = data.pairs[k];
    const double c = static_cast<double>(data.counts[k]);
    marginal[static_cast<std::size_t>(a)] += c;
    marginal[static_cast<std::size_t>(b)] += c;
    nonzero[static_cast<std::size_t>(a)] += 1.0;
    nonzero[static_cast<std::size_t>(b)] += 1.0;
  }
  // The filters: too few nonzero pixels, or a marginal far below the median
  // (in logs, by median absolute deviations).
  std::vector<double> bias(n, 1.0);
  for (std::size_t i = 0; i < n; ++i)
    if (nonzero[i] < s.min_nonzero) bias[i] = 0.0;
  std::vector<double> logs;
  for (double m : marginal)
    if (m > 0.0) logs.push_back(std::log(m));
  if (!logs.empty()) {
    const double mid = median(logs);
    std::vector<double> deviations;
    for (double l : logs) deviations.push_back(std::abs(l - mid));
    const double cutoff = std::exp(mid - s.mad_max * median(deviations));
    for (std::size_t i = 0; i < n; ++i)
      if (marginal[i] < cutoff) bias[i] = 0.0;
  }

  IceOutcome outcome;
  double masked = 0.0;
  for (double b : bias) masked += b == 0.0;
  if (masked > s.max_masked_share * static_cast<double>(n)) {
    outcome.gave_up = true;
    outcome.masked = static_cast<int>(masked);
    return outcome;
  }
  // A pixel of a masked bin adds nothing to any marginal: the rounds skip it.
  used.erase(std::remove_if(used.begin(), used.end(),
                            [&](std::size_t k) {
                              return bias[static_cast<std::size_t>(data.pairs[k].first)] == 0.0 ||
                                     bias[static_cast<std::size_t>(data.pairs[k].second)] == 0.0;
                            }),
             used.end());
  double mean = 1.0;
  for (; outcome.rounds < s.max_rounds;) {
    ++outcome.rounds;
    std::fill(marginal.begin(), marginal.end(), 0.0);
    for (std::size_t k : used) {
      const auto [a, b] = data.pairs[k];
      const double v = static_cast<double>(data.counts[k]) * bias[static_cast<std::size_t>(a)] *
                       bias[static_cast<std::size_t>(b)];
      marginal[static_cast<std::size_t>(a)] += v;
      marginal[static_cast<std::size_t>(b)] += v;
    }
    double sum = 0.0, count = 0.0;
    for (double m : marginal) {
      if (m == 0.0) continue;
      sum += m;
      count += 1.0;
    }
    if (count == 0.0) {
      outcome.converged = true;
      break;
    }
    mean = sum / count;
    double variance = 0.0;
    for (double m : marginal)
      if (m != 0.0) variance += (m - mean) * (m - mean);
    variance /= count;
    for (std::size_t i = 0; i < n; ++i)
      if (marginal[i] != 0.0) bias[i] /= marginal[i] / mean;
    if (variance < s.tolerance) {
      outcome.converged = true;
      break;
    }
  }
  // Weights whose balanced marginals average 1.
  data.weights.assign(n, kNaN);
  const double scale = 1.0 / std::sqrt(mean);
  for (std::size_t i = 0; i < n; ++i)
    if (bias[i] != 0.0) data.weights[i] = bias[i] * scale;
  data.balance = "ice";
  apply_weights(data);
  outcome.masked = masked_beads(data);
  return outcome;
}
