// Test support: the delta matrix written the slow and obvious way, as the
// reference that the fast one must match bit for bit: every entry of the
// contact list, in list order, added as exp(-d^2 / w), the sum capped at 1.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "restraints/matrix.h"

inline Matrix reference_delta(const Matrix& c, double w) {
  const std::size_t n = c.size();
  std::vector<std::pair<double, double>> list;
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t q = 0; q < n; ++q)
      if (c[p][q] == 1.0) list.emplace_back(static_cast<double>(p), static_cast<double>(q));
  Matrix d(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (c[i][j] != 0.0) continue;
      const double di = static_cast<double>(i), dj = static_cast<double>(j);
      double v = 0.0;
      for (auto [p, q] : list) v += std::exp(-(((p - di) * (p - di) + (q - dj) * (q - dj)) / w));
      if (v > 1.0) v = 1.0;
      d[i][j] = d[j][i] = v;
    }
  }
  return d;
}
