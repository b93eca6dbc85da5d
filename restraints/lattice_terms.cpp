// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#include "base/kernels/kernel_table.h"
#include "lattice/spatial_index.h"

void add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                       double sums[2][2]) {
  add_near_lattice_terms(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                           int keep_below, double sums[2][2]) {
  if (count <= 0) return 0;
  return kernels().add_lattice_terms(cells, count, own, table, keep_below, sums);
}

void add_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                                double sums[2][2]) {
  plain_kernels().add_lattice_terms(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own,
                                    const double* table, int keep_below, double sums[2][2]) {
  return plain_kernels().add_lattice_terms(cells, count, own, table, keep_below, sums);
}
