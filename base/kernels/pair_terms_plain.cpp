// The plain form of the exact pair terms (see pair_terms.h): one at a time.
#include "base/kernels/pair_terms.h"

namespace kernels_plain {

void pair_terms(const double* table, double depth, const double* d2, int count, double* terms) {
  for (int k = 0; k < count; ++k) terms[k] = exact_pair_term(table, depth, d2[k]);
}

}  // namespace kernels_plain
