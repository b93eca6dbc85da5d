// The plain form of the count rows' loops (count_rows.inc): the four lanes
// as four doubles, one operation at a time (the compiler may pair them in
// the processor's narrow vectors; every lane's arithmetic stays the same).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/kernels/count_rows.h"

namespace kernels_plain {

#define KERNEL_TARGET

struct Lanes {
  double v[4];
};
inline Lanes splat(double a) { return Lanes{{a, a, a, a}}; }
inline Lanes gather(const double* b0, const double* b1, const double* b2, const double* b3, int axis) {
  return Lanes{{b0[axis], b1[axis], b2[axis], b3[axis]}};
}
inline Lanes load(const double* p) { return Lanes{{p[0], p[1], p[2], p[3]}}; }
inline void store(double* p, Lanes a) {
  for (int k = 0; k < 4; ++k) p[k] = a.v[k];
}
inline Lanes add(Lanes a, Lanes b) { return Lanes{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
inline Lanes sub(Lanes a, Lanes b) { return Lanes{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
inline Lanes mul(Lanes a, Lanes b) { return Lanes{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
inline Lanes div(Lanes a, Lanes b) { return Lanes{{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}}; }
inline Lanes max(Lanes a, Lanes b) {
  Lanes m;
  for (int k = 0; k < 4; ++k) m.v[k] = a.v[k] > b.v[k] ? a.v[k] : b.v[k];
  return m;
}
inline Lanes sqrt(Lanes a) {
  return Lanes{{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}};
}
inline Lanes min(Lanes a, Lanes b) {
  Lanes m;
  for (int k = 0; k < 4; ++k) m.v[k] = a.v[k] < b.v[k] ? a.v[k] : b.v[k];
  return m;
}

inline Lanes abs(Lanes a) { return Lanes{{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}}; }
inline Lanes negative_or(Lanes t, Lanes a, Lanes b) {
  Lanes m;
  for (int k = 0; k < 4; ++k) m.v[k] = std::signbit(t.v[k]) ? a.v[k] : b.v[k];
  return m;
}

#include "base/kernels/count_rows.inc"

#undef KERNEL_TARGET

}  // namespace kernels_plain
