// The plain form of the candidate box's rows (see candidate_rows.h): one row
// at a time.
#include <algorithm>
#include <cmath>

#include "base/kernels/candidate_rows.h"

void grid_rows_portable(double rest, long y0, int rows, double yc, long z_low, long z_high, double zc,
                        std::int32_t* first, std::int32_t* count) {
  for (int j = 0; j < rows; ++j) {
    const double d = static_cast<double>(y0 + j) - yc;
    const double t = rest - d * d;
    count[j] = 0;
    if (t < 0.0) continue;
    const double half = static_cast<double>(static_cast<long>(std::sqrt(t)));
    const long f = std::max(z_low, static_cast<long>(zc - half)), l = std::min(z_high, static_cast<long>(zc + half));
    first[j] = static_cast<std::int32_t>(f);
    if (l >= f) count[j] = static_cast<std::int32_t>(l - f + 1);
  }
}

namespace kernels_plain {

void grid_slices(double limit, long x0, int slices, double xc, long y0, int rows, double yc, long z_low, long z_high,
                 double zc, std::int32_t* first, std::int32_t* count) {
  for (int i = 0; i < slices; ++i) {
    const double d = static_cast<double>(x0 + i) - xc;
    grid_rows_portable(limit - d * d, y0, rows, yc, z_low, z_high, zc, first + i * kRowRoom, count + i * kRowRoom);
  }
}

}  // namespace kernels_plain
