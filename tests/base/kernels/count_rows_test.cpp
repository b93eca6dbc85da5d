// Tests of the count rows' kernels: every form of the table against a naive
// sum of the definition (two-sided and one-sided terms, ranges of every
// length up to three groups of four and from any start), and every form
// giving the plain form's bits, which the seeded runs of the plain build
// rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/kernels/kernel_table.h"

namespace {

struct Row {
  std::vector<double> places;  // records of BeadPlaces::kStride doubles
  const double* block = nullptr;
  std::vector<int> other;
  std::vector<double> target, weight, cap;

  BeadPlaces beads() const { return BeadPlaces{&block}; }
  CountRow row() const { return CountRow{other.data(), target.data(), weight.data(), cap.data()}; }
};

// 40 beads at random places and a row of 16 entries over them; one entry in
// three one-sided (cap 0), the rest two-sided (no cap).
Row random_row(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> place(-20.0, 20.0), wish(1.0, 12.0), weight(0.05, 2.0);
  Row r;
  constexpr int kBeads = 40;
  r.places.assign(kBeads * BeadPlaces::kStride, 0.0);
  for (int i = 0; i < kBeads; ++i)
    for (int a = 0; a < 3; ++a) r.places[static_cast<std::size_t>(i) * BeadPlaces::kStride + a] = place(rng);
  r.block = r.places.data();
  for (int e = 0; e < 16; ++e) {
    r.other.push_back(static_cast<int>(rng() % kBeads));
    r.target.push_back(wish(rng));
    r.weight.push_back(weight(rng));
    r.cap.push_back(e % 3 == 0 ? 0.0 : INFINITY);
  }
  return r;
}

// The definition, one term at a time.
double naive_total(const Row& r, std::size_t begin, std::size_t end, const double p[3]) {
  double sum = 0.0;
  for (std::size_t e = begin; e < end; ++e) {
    const double* o = r.beads().at(r.other[e]);
    const double d = std::sqrt((o[0] - p[0]) * (o[0] - p[0]) + (o[1] - p[1]) * (o[1] - p[1]) + (o[2] - p[2]) * (o[2] - p[2]));
    const double v = std::min(d - r.target[e], r.cap[e]);
    sum += r.weight[e] * v * v;
  }
  return sum;
}

std::vector<const KernelTable*> every_form() {
  std::vector<const KernelTable*> forms{&plain_kernels()};
  if (kernels_256() != nullptr) forms.push_back(kernels_256());
  return forms;
}

TEST(CountRowKernels, EveryFormSumsTheDefinitionWithThePlainFormsBits) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Row r = random_row(rng);
    const double to[3] = {place(rng), place(rng), place(rng)}, from[3] = {place(rng), place(rng), place(rng)};
    for (std::size_t begin = 0; begin < 4; ++begin)
      for (std::size_t end = begin; end <= r.other.size(); ++end) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", entries " << begin << " to " << end);
        const double want_total = naive_total(r, begin, end, to);
        const double want_change = want_total - naive_total(r, begin, end, from);
        const double plain_total = plain_kernels().count_row_total(r.beads(), r.row(), begin, end, to);
        const double plain_change = plain_kernels().count_row_change(r.beads(), r.row(), begin, end, to, from);
        EXPECT_NEAR(plain_total, want_total, 1e-12 * (1.0 + want_total));
        EXPECT_NEAR(plain_change, want_change, 1e-12 * (1.0 + want_total));
        for (const KernelTable* form : every_form()) {
          EXPECT_EQ(form->count_row_total(r.beads(), r.row(), begin, end, to), plain_total);
          EXPECT_EQ(form->count_row_change(r.beads(), r.row(), begin, end, to, from), plain_change);
        }
      }
  }
}

TEST(CountRowKernels, TheChosenFormIsTheWidestThisProcessorRuns) {
  EXPECT_EQ(&kernels(), kernels_256() != nullptr ? kernels_256() : &plain_kernels());
}

}  // namespace
