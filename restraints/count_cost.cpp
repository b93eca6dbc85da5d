// The count cost (see count_cost.h). Each bead keeps its row of terms (the
// other bead, the wish distance, the weight and the cap: a cap of 0 makes the
// term one-sided, pushing only closer pairs out), so a move reads one row and
// the whole chain reads every row once from its lower end.
#include "restraints/count_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

inline double squared_distance(const node& a, double x, double y, double z) {
  const double dx = a.x - x, dy = a.y - y, dz = a.z - z;
  return (dx * dx + dy * dy) + dz * dz;
}

// The median as numpy takes it: the mean of the two middle values of an even
// number of values.
double median(std::vector<double> values) {
  const std::size_t n = values.size();
  std::sort(values.begin(), values.end());
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

double CountCost::wish(double count) const { return scale_ * std::pow(count, -s_.alpha); }

CountCost::CountCost(const ContactData& contacts, const CountCostSettings& settings)
    : s_(settings), n_(std::max(contacts.bead_count, 0)) {
  const std::size_t n = static_cast<std::size_t>(n_);
  // The counted pairs of each bead, by the other bead in ascending order.
  std::vector<std::vector<std::pair<int, double>>> counted(n);
  std::vector<double> adjacent, all;
  std::vector<double> counted_at(n, 0.0);
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < contacts.pairs.size(); ++k) {
    const auto [a, b] = contacts.pairs[k];
    const double c = k < contacts.counts.size() ? static_cast<double>(contacts.counts[k]) : 1.0;
    if (!(c > 0.0) || a < 0 || b >= n_ || a >= b) continue;
    counted[static_cast<std::size_t>(a)].emplace_back(b, c);
    counted[static_cast<std::size_t>(b)].emplace_back(a, c);
    const double power = std::pow(c, -s_.alpha);
    all.push_back(power);
    if (b == a + 1) adjacent.push_back(power);
    counted_at[static_cast<std::size_t>(b - a)] += 1.0;
    smallest = std::min(smallest, c);
  }
  if (!all.empty()) {
    scale_ = s_.link / median(adjacent.empty() ? all : adjacent);
    zero_distance_ = wish(0.5 * smallest);
  }
  for (auto& row : counted) std::sort(row.begin(), row.end());

  const double kTwoSided = std::numeric_limits<double>::infinity();
  rows_.start.assign(n + 1, 0);
  double weights = 0.0;
  auto add = [&](int other, double target, double weight, double cap) {
    rows_.other.push_back(other);
    rows_.target.push_back(target);
    rows_.weight.push_back(weight);
    rows_.cap.push_back(cap);
    weights += weight;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& row = counted[i];
    const int bead = static_cast<int>(i);
    auto link = [&](int other) {
      longest_link_wish_ = std::max(longest_link_wish_, s_.link);
      add(other, s_.link, 1.0, kTwoSided);
    };
    auto count = [&](int other, double c) {
      const double target = wish(c);
      if (std::abs(other - bead) == 1) longest_link_wish_ = std::max(longest_link_wish_, target);
      add(other, target, 1.0, kTwoSided);
    };
    if (s_.observed_zeros && !row.empty()) {
      // Every other bead: its count, the link, an observed zero or nothing.
      std::size_t next = 0;
      for (int j = 0; j < n_; ++j) {
        if (j == bead) continue;
        if (next < row.size() && row[next].first == j) {
          count(j, row[next++].second);
        } else if (std::abs(j - bead) == 1) {
          link(j);
        } else if (!counted[static_cast<std::size_t>(j)].empty()) {
          const std::size_t separation = static_cast<std::size_t>(std::abs(j - bead));
          const double share = counted_at[separation] / static_cast<double>(n - separation);
          if (share > 0.0) add(j, zero_distance_, s_.w0 * share, 0.0);
        }
      }
    } else {
      // The counted pairs, then the chain links that have no count.
      for (const auto& [j, c] : row) count(j, c);
      auto uncounted = [&](int j) {
        return !std::binary_search(row.begin(), row.end(), std::pair<int, double>(j, 0.0),
                                   [](const auto& l, const auto& r) { return l.first < r.first; });
      };
      if (bead > 0 && uncounted(bead - 1)) link(bead - 1);
      if (bead + 1 < n_ && uncounted(bead + 1)) link(bead + 1);
    }
    rows_.start[i + 1] = static_cast<std::int64_t>(rows_.other.size());
  }
  if (n_ > 0) row_weight_ = std::max(weights / static_cast<double>(n_), 1e-12);
}

double CountCost::total(const Double_list& chain, int n) const {
  double sum = 0.0;
  const int beads = std::min(n, n_);
  for (int i = 0; i < beads; ++i) {
    const node& a = chain.at(i);
    const std::int64_t end = rows_.start[static_cast<std::size_t>(i) + 1];
    for (std::int64_t k = rows_.start[static_cast<std::size_t>(i)]; k < end; ++k) {
      const std::size_t e = static_cast<std::size_t>(k);
      const int j = rows_.other[e];
      if (j <= i || j >= beads) continue;
      const double r = std::min(std::sqrt(squared_distance(chain.at(j), a.x, a.y, a.z)) - rows_.target[e], rows_.cap[e]);
      sum += rows_.weight[e] * (r * r);
    }
  }
  return sum;
}

double CountCost::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  if (index < 0 || index >= n_ || index >= n) return 0.0;
  const node& moved = chain.at(index);
  const std::size_t begin = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index)]);
  const std::size_t end = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index) + 1]);
  const int* other = rows_.other.data();
  const double* target = rows_.target.data();
  const double* weight = rows_.weight.data();
  const double* cap = rows_.cap.data();
  double change = 0.0;
  for (std::size_t e = begin; e < end; ++e) {
    const int j = other[e];
    if (j >= n) continue;
    const node& b = chain.at(j);
    const double before = std::min(std::sqrt(squared_distance(b, moved.x, moved.y, moved.z)) - target[e], cap[e]);
    const double after = std::min(std::sqrt(squared_distance(b, x, y, z)) - target[e], cap[e]);
    change += weight[e] * (after * after - before * before);
  }
  return change;
}
