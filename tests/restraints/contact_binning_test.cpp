// Tests of the binning's balanced counts: each pair's pixels summed in
// ascending order of their values, whether the reading sums them row by row
// as they come or all at the end, and whatever order a row's pixels come in;
// a row that comes again still joins its pairs' sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "restraints/contact_binning.h"

namespace {

struct Pixel {
  int a, b;  // bins from 1
  double value;
};

// Sums whose value depends on the order of the additions: 1e16 + 1 + 1 is
// 1e16 in double arithmetic, 1 + 1 + 1e16 is 1e16 + 2.
std::vector<Pixel> rows_in_order() {
  return {{1, 2, 1e16}, {1, 2, 1.0}, {1, 3, 0.5}, {1, 2, 1.0}, {2, 4, 3.0}, {2, 3, 1e16},
          {2, 3, 1.0},  {2, 3, 1.0}, {3, 4, 2.0}, {3, 4, 0.25}, {3, 4, 1e-3}};
}

std::vector<Pixel> a_row_again() {
  std::vector<Pixel> pixels = rows_in_order();
  pixels.push_back({1, 2, 1.0});
  pixels.push_back({2, 3, 4.0});
  pixels.push_back({1, 4, 7.0});
  return pixels;
}

// Each pair's values, ascending, added from 0.
std::map<std::pair<int, int>, double> ascending_sums(const std::vector<Pixel>& pixels) {
  std::map<std::pair<int, int>, std::vector<double>> values;
  for (const Pixel& p : pixels) values[{std::min(p.a, p.b) - 1, std::max(p.a, p.b) - 1}].push_back(p.value);
  std::map<std::pair<int, int>, double> sums;
  for (auto& [pair, v] : values) {
    std::sort(v.begin(), v.end());
    double sum = 0.0;
    for (double x : v) sum += x;
    sums[pair] = sum;
  }
  return sums;
}

TEST(ContactBinning, BalancedPixelsSumInAscendingOrderRowByRowOrAtTheEnd) {
  struct Case {
    const char* name;
    std::vector<Pixel> pixels;
    bool by_rows;
    bool exact;  // the bits of the ascending sums (else within rounding)
  };
  const Case cases[] = {
      {"rows in order, summed row by row", rows_in_order(), true, true},
      {"rows in order, summed at the end", rows_in_order(), false, true},
      {"a row again, summed at the end", a_row_again(), false, true},
      {"a row again after rows were summed", a_row_again(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Binnings binnings({ReadingRequest{1.0, true, "weight"}}, "test.cool");
    binnings.set_weights(0, std::vector<double>(4, 1.0), "weights");
    if (c.by_rows) binnings.sum_balanced_by_rows(0);
    for (const Pixel& p : c.pixels) {
      binnings.add_pixel(0, p.a, p.b, 1);
      binnings.add_balanced_pixel(0, p.a, p.b, p.value);
    }
    ContactReading reading = binnings.finish(0, 4.0);
    ASSERT_TRUE(reading.failure.empty()) << reading.failure;
    const ContactData& data = reading.data;
    const auto want = ascending_sums(c.pixels);
    ASSERT_EQ(data.pairs.size(), want.size());
    ASSERT_EQ(data.balanced.size(), want.size());
    std::size_t k = 0;
    for (const auto& [pair, sum] : want) {
      EXPECT_EQ(data.pairs[k], pair);
      if (c.exact) {
        EXPECT_EQ(data.balanced[k], sum) << pair.first << "-" << pair.second;
      } else {
        EXPECT_NEAR(data.balanced[k], sum, 4.0 + 1e-12 * sum) << pair.first << "-" << pair.second;
      }
      ++k;
    }
  }
}

}  // namespace
