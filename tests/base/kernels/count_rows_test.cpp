// Tests of the count rows' kernels: every form of the table against a naive
// sum of the definition (two-sided and one-sided terms, ranges of every
// length up to three groups of four and from any start), and every form
// giving the plain form's bits, which the seeded runs of the plain build
// rely on; a full row (signed targets only) giving, in every form, the bits
// of the listed row that spells its terms out; the terms forms (each entry's
// term handed out, a full row's places also read as columns) giving the
// totals' bits; the push of the likelihood of sparse counts likewise, also
// read beside a listed or full row (the row's own bits kept), and summed
// pair by pair in order for a chain's total; the observed zeros of sparse
// counts likewise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
          // The terms form: the total's bits, and each entry's term alone.
          std::vector<double> terms(end - begin, -1.0);
          EXPECT_EQ(form->count_row_terms(r.beads(), r.row(), begin, end, to, terms.data()), plain_total);
          for (std::size_t e = begin; e < end; ++e)
            EXPECT_EQ(terms[e - begin], plain_kernels().count_row_total(r.beads(), r.row(), e, e + 1, to)) << e;
        }
      }
  }
}

// The likelihood's push: (s / max(d, f))^3 over the row's other
// beads, some nearer than f (then as at f), against the definition one bead
// at a time, every form with the plain form's bits, for every count.
TEST(CountRowKernels, EveryFormPushesAsTheDefinitionWithThePlainFormsBits) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Row r = random_row(rng);
    const double scale = 3.0 + trial % 5, nearest = trial % 2 == 0 ? 1.0 : 12.0;
    const CountPush push{r.other.data(), scale * scale * scale, nearest, nearest * nearest};
    const double to[3] = {place(rng), place(rng), place(rng)}, from[3] = {place(rng), place(rng), place(rng)};
    auto naive = [&](std::size_t e, const double p[3]) {
      const double* o = r.beads().at(r.other[e]);
      const double d = std::sqrt((o[0] - p[0]) * (o[0] - p[0]) + (o[1] - p[1]) * (o[1] - p[1]) + (o[2] - p[2]) * (o[2] - p[2]));
      return std::pow(scale / std::max(d, nearest), 3.0);
    };
    double want = 0.0;
    for (std::size_t count = 0; count <= r.other.size(); ++count) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " beads");
      if (count > 0) want += naive(count - 1, to) - naive(count - 1, from);
      const double plain = plain_kernels().count_push_change(r.beads(), push, count, to, from);
      EXPECT_NEAR(plain, want, 1e-12 * (1.0 + std::fabs(want)) + 1e-9 * std::pow(scale / nearest, 3.0));
      for (const KernelTable* form : every_form())
        EXPECT_EQ(form->count_push_change(r.beads(), push, count, to, from), plain);
    }
  }
}

// The pushes of a chain's total: added one at a time in the beads' order to
// the sum before them, so every form gives the bits of a plain loop over the
// pairs (which the seeded runs' totals were summed by), and near the
// definition w (s / max(d, f))^3.
TEST(CountRowKernels, ThePushTotalAddsEachPushInOrder) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Row r = random_row(rng);
    const double scale = 3.0 + trial % 5, nearest = trial % 2 == 0 ? 1.0 : 12.0, weight = 0.5 + trial % 3;
    const CountPushTotal push{weight, scale * scale, nearest * nearest};
    const double at[3] = {place(rng), place(rng), place(rng)};
    double in_order = 1.5, defined = 1.5;
    for (std::size_t count = 0; count <= r.other.size(); ++count) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " beads");
      if (count > 0) {
        const double* o = r.beads().at(r.other[count - 1]);
        const double dx = at[0] - o[0], dy = at[1] - o[1], dz = at[2] - o[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        const double ratio = push.scale2 / std::max(d2, push.nearest2);
        in_order += weight * (ratio * std::sqrt(ratio));
        defined += weight * std::pow(scale / std::max(std::sqrt(d2), nearest), 3.0);
      }
      for (const KernelTable* form : every_form()) {
        const double sum = form->count_push_total(r.beads(), r.other.data(), count, at, push, 1.5);
        EXPECT_EQ(sum, in_order);
        EXPECT_NEAR(sum, defined, 1e-12 * defined);
      }
    }
  }
}

// The push beside a row: w s^3 / max(d, f)^3 from each entry's other bead
// where it is counted (about one bead in three not; the listed row reads
// that by entry), its change against
// the definition, the row's change with count_row_change's bits, every form
// with the plain form's bits.
TEST(CountRowKernels, ThePushBesideARowIsTheDefinitionAndKeepsTheRowsBits) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Row r = random_row(rng);
    std::vector<double> counted(r.places.size() / BeadPlaces::kStride);
    for (double& c : counted) c = rng() % 3 == 0 ? 0.0 : 1.0;
    const double scale = 3.0 + trial % 5, nearest = trial % 2 == 0 ? 1.0 : 12.0, weight = 0.5 + trial % 3;
    std::vector<double> by_entry;
    for (int other : r.other) by_entry.push_back(counted[static_cast<std::size_t>(other)]);
    const CountRowPush push{counted.data(), weight * scale * scale * scale, nearest, nearest * nearest, by_entry.data()};
    const double to[3] = {place(rng), place(rng), place(rng)}, from[3] = {place(rng), place(rng), place(rng)};
    auto naive = [&](std::size_t e, const double p[3]) {
      const double* o = r.beads().at(r.other[e]);
      const double d = std::sqrt((o[0] - p[0]) * (o[0] - p[0]) + (o[1] - p[1]) * (o[1] - p[1]) + (o[2] - p[2]) * (o[2] - p[2]));
      return counted[static_cast<std::size_t>(r.other[e])] * weight * std::pow(scale / std::max(d, nearest), 3.0);
    };
    for (std::size_t begin = 0; begin < 4; ++begin)
      for (std::size_t end = begin; end <= r.other.size(); ++end) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", entries " << begin << " to " << end);
        double want = 0.0;
        for (std::size_t e = begin; e < end; ++e) want += naive(e, to) - naive(e, from);
        double plain_push = 0.0;
        const double plain = plain_kernels().count_row_push_change(r.beads(), r.row(), begin, end, to, from, push, &plain_push);
        EXPECT_EQ(plain, plain_kernels().count_row_change(r.beads(), r.row(), begin, end, to, from));
        EXPECT_NEAR(plain_push, want, 1e-12 * weight * std::pow(scale / nearest, 3.0));
        for (const KernelTable* form : every_form()) {
          double form_push = 0.0;
          EXPECT_EQ(form->count_row_push_change(r.beads(), r.row(), begin, end, to, from, push, &form_push), plain);
          EXPECT_EQ(form_push, plain_push);
        }
      }
  }
}

// A full row of bead `self` of 40 beads: signed targets (one in three
// negative: one-sided, weighed by separation), and the same terms as a
// listed row (other bead, target, weight, cap) for the listed kernels.
struct FullCase {
  Row listed;
  std::vector<double> target, zero_weight, reversed;
  int self = 0;
  std::vector<double> x, y, z;  // the listed row's places as columns
  BeadColumns columns() const { return BeadColumns{x.data(), y.data(), z.data()}; }
  CountFullRow row() const {
    return CountFullRow{target.data(), zero_weight.data(), reversed.data(), self, static_cast<int>(zero_weight.size())};
  }
};

FullCase random_full_row(std::mt19937_64& rng, int self) {
  std::uniform_real_distribution<double> wish(1.0, 12.0), weight(0.05, 2.0);
  FullCase f;
  f.listed = random_row(rng);
  const int n = static_cast<int>(f.listed.places.size() / BeadPlaces::kStride);
  f.self = self;
  for (int j = 0; j < n; ++j) {
    const double* p = f.listed.beads().at(j);
    f.x.push_back(p[0]);
    f.y.push_back(p[1]);
    f.z.push_back(p[2]);
  }
  for (int d = 0; d < n; ++d) f.zero_weight.push_back(weight(rng));
  f.reversed.assign(f.zero_weight.rbegin(), f.zero_weight.rend());
  f.listed.other.clear();
  f.listed.target.clear();
  f.listed.weight.clear();
  f.listed.cap.clear();
  for (int j = 0; j < n; ++j) {
    if (j == self) continue;
    const double t = wish(rng);
    const bool one_sided = rng() % 3 == 0;
    f.target.push_back(one_sided ? -t : t);
    f.listed.other.push_back(j);
    f.listed.target.push_back(t);
    f.listed.weight.push_back(one_sided ? f.zero_weight[static_cast<std::size_t>(std::abs(j - self))] : 1.0);
    f.listed.cap.push_back(one_sided ? 0.0 : INFINITY);
  }
  return f;
}

TEST(CountRowKernels, AFullRowGivesTheBitsOfItsListedRow) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  // The bead itself first, last, and at every offset from a group of four.
  for (int self : {0, 1, 2, 3, 4, 5, 6, 7, 17, 38, 39}) {
    const FullCase f = random_full_row(rng, self);
    std::vector<double> counted(f.x.size());
    for (double& c : counted) c = rng() % 3 == 0 ? 0.0 : 1.0;
    std::vector<double> by_entry;
    for (int other : f.listed.other) by_entry.push_back(counted[static_cast<std::size_t>(other)]);
    const CountRowPush push{counted.data(), 2.0 * 125.0, 4.0, 16.0, by_entry.data()};
    const double to[3] = {place(rng), place(rng), place(rng)}, from[3] = {place(rng), place(rng), place(rng)};
    const std::size_t entries = f.target.size();
    for (std::size_t begin = 0; begin < entries; begin += 1 + begin / 4)
      for (std::size_t end = begin; end <= entries; end += 1 + (end - begin) / 3) {
        SCOPED_TRACE(testing::Message() << "bead " << self << ", entries " << begin << " to " << end);
        const double total = plain_kernels().count_row_total(f.listed.beads(), f.listed.row(), begin, end, to);
        const double change = plain_kernels().count_row_change(f.listed.beads(), f.listed.row(), begin, end, to, from);
        EXPECT_NEAR(total, naive_total(f.listed, begin, end, to), 1e-12 * (1.0 + total));
        double listed_push = 0.0;
        plain_kernels().count_row_push_change(f.listed.beads(), f.listed.row(), begin, end, to, from, push,
                                              &listed_push);
        for (const KernelTable* form : every_form()) {
          EXPECT_EQ(form->count_full_row_total(f.listed.beads(), f.row(), begin, end, to), total);
          EXPECT_EQ(form->count_full_row_change(f.listed.beads(), f.row(), begin, end, to, from), change);
          // The push beside it: the listed row's bits of both.
          double full_push = 0.0;
          EXPECT_EQ(form->count_full_row_push_change(f.listed.beads(), f.row(), begin, end, to, from, push, &full_push),
                    change);
          EXPECT_EQ(full_push, listed_push);
          // The terms forms, over the places and over the same places as
          // columns: the total's bits, and each entry's term alone.
          std::vector<double> terms(end - begin, -1.0), column_terms(end - begin, -1.0);
          EXPECT_EQ(form->count_full_row_terms(f.listed.beads(), f.row(), begin, end, to, terms.data()), total);
          EXPECT_EQ(form->count_full_row_column_terms(f.columns(), f.row(), begin, end, to, column_terms.data()), total);
          for (std::size_t e = begin; e < end; ++e) {
            const double alone = plain_kernels().count_row_total(f.listed.beads(), f.listed.row(), e, e + 1, to);
            EXPECT_EQ(terms[e - begin], alone) << e;
            EXPECT_EQ(column_terms[e - begin], alone) << e;
          }
        }
      }
  }
}

// The observed zeros: min(d - reach, 0)^2 from each listed bead, a reach
// that takes some beads and not others (none, about half, all), against the
// definition for every range, every form with the plain form's bits.
TEST(CountRowKernels, EveryFormSumsTheZerosAsTheDefinitionWithThePlainFormsBits) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> place(-20.0, 20.0);
  for (int trial = 0; trial < 12; ++trial) {
    const Row r = random_row(rng);
    const CountZeros zeros{r.other.data(), trial % 3 == 0 ? 0.5 : trial % 3 == 1 ? 25.0 : 80.0};
    const double to[3] = {place(rng), place(rng), place(rng)}, from[3] = {place(rng), place(rng), place(rng)};
    auto naive = [&](std::size_t begin, std::size_t end, const double p[3]) {
      double sum = 0.0;
      for (std::size_t e = begin; e < end; ++e) {
        const double* o = r.beads().at(r.other[e]);
        const double d = std::sqrt((o[0] - p[0]) * (o[0] - p[0]) + (o[1] - p[1]) * (o[1] - p[1]) + (o[2] - p[2]) * (o[2] - p[2]));
        if (d < zeros.reach) sum += (zeros.reach - d) * (zeros.reach - d);
      }
      return sum;
    };
    for (std::size_t begin = 0; begin < 4; ++begin)
      for (std::size_t end = begin; end <= r.other.size(); ++end) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", entries " << begin << " to " << end);
        const double total = plain_kernels().count_zero_total(r.beads(), zeros, begin, end, to);
        const double change = plain_kernels().count_zero_change(r.beads(), zeros, begin, end, to, from);
        const double want = naive(begin, end, to), scale = 1.0 + want + naive(begin, end, from);
        EXPECT_NEAR(total, want, 1e-12 * scale);
        EXPECT_NEAR(change, want - naive(begin, end, from), 1e-12 * scale);
        for (const KernelTable* form : every_form()) {
          EXPECT_EQ(form->count_zero_total(r.beads(), zeros, begin, end, to), total);
          EXPECT_EQ(form->count_zero_change(r.beads(), zeros, begin, end, to, from), change);
        }
      }
  }
}

TEST(CountRowKernels, TheChosenFormIsTheWidestThisProcessorRuns) {
  EXPECT_EQ(&kernels(), kernels_256() != nullptr ? kernels_256() : &plain_kernels());
}

}  // namespace
