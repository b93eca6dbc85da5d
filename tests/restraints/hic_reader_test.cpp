// Tests of the .hic reader: files of the test writer (support/hic_writer.h)
// in both versions and every block form, read back by hic-straw, the format
// authors' own reader (every count and normalized value equal to what was
// written), and by the contacts reader (its pixels and weights against a
// naive binning of the written contacts and vectors).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "restraints/contacts_reader.h"
#include "support/hic_writer.h"
#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

constexpr const char* kNodeModules = "/usr/local/lib/chromanneal-node/node_modules";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two chromosomes of contacts from a fixed generator (integer counts, or
// real ones), stored at 5, 10 and 50 kb with KR and VC vectors of c1 (some
// entries 0 or NaN, which mask their bins), in blocks of 4 bins a side.
HicContent content(int version, bool real_counts) {
  HicContent c;
  c.version = version;
  std::uint64_t state = 12345;
  auto next = [&state](long long below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long long>((state >> 33) % static_cast<std::uint64_t>(below));
  };
  c.chroms = {{"c1", 200003, {}}, {"c2", 120000, {}}};
  for (auto& ch : c.chroms)
    for (int k = 0; k < 400; ++k) {
      const long long a = next(ch.length), b = std::min(ch.length - 1, a + next(60000));
      ch.contacts.push_back({a, b, real_counts ? static_cast<float>(next(1000)) / 64.0f : static_cast<float>(1 + next(5))});
    }
  c.resolutions = {5000, 10000, 50000};
  for (long long bin_size : {5000LL, 10000LL, 50000LL})
    for (const char* type : {"KR", "VC"}) {
      HicNormVector n{type, 0, bin_size, {}};
      for (long long k = 0; k < 200003 / bin_size + 1; ++k)
        n.values.push_back(k % 7 == 3 ? 0.0 : k % 11 == 5 ? kNaN : 0.5 + static_cast<double>(next(1000)) / 500.0);
      c.norms.push_back(n);
    }
  // Trans contacts between c1 and c2, and KR vectors of c2 (none of VC).
  c.trans = {{0, 1, {}}};
  for (int k = 0; k < 300; ++k)
    c.trans[0].contacts.push_back({next(200003), next(120000), real_counts ? static_cast<float>(next(1000)) / 64.0f : static_cast<float>(1 + next(5))});
  for (long long bin_size : {5000LL, 10000LL, 50000LL}) {
    HicNormVector n{"KR", 1, bin_size, {}};
    for (long long k = 0; k < 120000 / bin_size + 1; ++k) n.values.push_back(k % 5 == 2 ? 0.0 : 0.5 + static_cast<double>(next(1000)) / 500.0);
    c.norms.push_back(n);
  }
  return c;
}

std::string written(const HicContent& c, const std::string& name) { return temp_file(hic_file(c), name); }

// A normalization value as the file holds it (a float in version 9).
double stored(const HicContent& c, double v) { return c.version == 9 ? static_cast<double>(static_cast<float>(v)) : v; }

const HicNormVector* norm_of(const HicContent& c, const std::string& type, long long bin_size, std::size_t chrom = 0) {
  for (const HicNormVector& n : c.norms)
    if (n.type == type && n.chrom == chrom && n.bin_size == bin_size) return &n;
  return nullptr;
}

using Records = std::map<std::pair<long long, long long>, double>;

// What hic-straw reads for each query CHROM:LENGTH:BIN_SIZE:NORM, by query
// (bins as (lower, higher); for a trans query, ...:CHROM2:LENGTH2, as
// (CHROM's, CHROM2's)).
std::map<std::string, Records> straw_records(const std::string& file, const std::vector<std::string>& queries) {
  std::string command = "node " + std::string(CHROMANNEAL_SOURCE_DIR) + "/tests/restraints/hic_straw_dump.mjs " +
                        kNodeModules + " " + file;
  for (const std::string& q : queries) command += " " + q;
  std::istringstream in(command_output(command));
  std::map<std::string, Records> out;
  Records* at = nullptr;
  bool trans = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) {
      at = &out[line.substr(2)];
      trans = std::count(line.begin(), line.end(), ':') == 5;
      continue;
    }
    std::istringstream words(line);
    long long x, y;
    std::string count;
    if (at != nullptr && words >> x >> y >> count)
      (*at)[trans ? std::make_pair(x, y) : std::make_pair(std::min(x, y), std::max(x, y))] = std::stod(count);
  }
  return out;
}

std::string query(const HicContent::Chrom& chrom, long long bin_size, const std::string& norm) {
  return chrom.name + ":" + std::to_string(chrom.length) + ":" + std::to_string(bin_size) + ":" + norm;
}

TEST(HicReader, HicStrawReadsEveryCountAndNormalizedValueWritten) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed: hic-straw cannot run";
  ASSERT_EQ(access((std::string(kNodeModules) + "/hic-straw/package.json").c_str(), R_OK), 0)
      << "hic-straw is missing: scripts/install-deps.sh installs it";
  struct Case {
    const char* what;
    int version;
    bool dense, floats, int_offsets, real_counts;
  };
  const Case cases[] = {
      {"version 8, rows, short counts", 8, false, false, false, false},
      {"version 8, dense, real counts", 8, true, false, false, true},
      {"version 9, rows, short offsets, float counts", 9, false, true, false, false},
      {"version 9, rows, int offsets, real counts", 9, false, false, true, true},
      {"version 9, dense, int offsets", 9, true, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HicContent c = content(k.version, k.real_counts);
    c.dense_blocks = k.dense;
    c.float_counts = k.floats;
    c.int_offsets = k.int_offsets;
    const std::string path = written(c, "t.hic");
    std::vector<std::string> queries;
    const std::string trans_tail = ":" + c.chroms[1].name + ":" + std::to_string(c.chroms[1].length);
    for (long long bin_size : c.resolutions) {
      queries.push_back(query(c.chroms[0], bin_size, "NONE") + trans_tail);
      for (const auto& chrom : c.chroms) queries.push_back(query(chrom, bin_size, "NONE"));
      for (const char* type : {"KR", "VC"}) queries.push_back(query(c.chroms[0], bin_size, type));
    }
    std::map<std::string, Records> straw = straw_records(path, queries);
    for (long long bin_size : c.resolutions) {
      SCOPED_TRACE(bin_size);
      // Each chromosome's cis matrix, then the trans one.
      for (std::size_t chrom = 0; chrom <= c.chroms.size(); ++chrom) {
        const bool trans = chrom == c.chroms.size();
        Records want;
        for (const HicPixel& p : trans ? hic_pixels(c.trans[0], bin_size) : hic_pixels(c.chroms[chrom], bin_size))
          want[{p.x, p.y}] = static_cast<float>(p.count);
        const Records& got =
            straw[trans ? query(c.chroms[0], bin_size, "NONE") + trans_tail : query(c.chroms[chrom], bin_size, "NONE")];
        EXPECT_GT(want.size(), 3u);
        EXPECT_EQ(got.size(), want.size());
        for (const auto& [bins, count] : want) {
          auto it = got.find(bins);
          if (it == got.end()) ADD_FAILURE() << "missing " << bins.first << " " << bins.second;
          else EXPECT_EQ(it->second, count) << bins.first << " " << bins.second;
        }
      }
      for (const char* type : {"KR", "VC"}) {
        const HicNormVector& n = *norm_of(c, type, bin_size);
        const Records& got = straw[query(c.chroms[0], bin_size, type)];
        std::size_t finite = 0;
        for (const HicPixel& p : hic_pixels(c.chroms[0], bin_size)) {
          const double v = static_cast<float>(p.count) / (stored(c, n.values[static_cast<std::size_t>(p.x)]) *
                                                          stored(c, n.values[static_cast<std::size_t>(p.y)]));
          if (!std::isfinite(v)) continue;
          ++finite;
          auto it = got.find({p.x, p.y});
          ASSERT_NE(it, got.end()) << p.x << " " << p.y;
          EXPECT_NEAR(it->second, v, 1e-12 * std::abs(v)) << p.x << " " << p.y;
        }
        EXPECT_GT(finite, 3u) << finite;
      }
    }
  }
}

// The contacts reader's pixels at stored resolutions and merged from the
// largest one that divides the reading's; its weights 1 / n, each bead the
// mean of its bins' finite ones, and each pair's balanced count the sum of
// c / (n_x n_y) over the stored pixels it merges.
TEST(HicReader, PixelsAndWeightsAgainstANaiveBinning) {
  struct Case {
    int version;
    long long bp, from;
  };
  const Case cases[] = {{8, 5000, 5000}, {8, 20000, 10000}, {9, 10000, 10000}, {9, 100000, 50000}, {9, 15000, 5000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + std::to_string(k.bp));
    const HicContent c = content(k.version, false);
    const std::string path = written(c, "t.hic");
    ContactReading reading =
        std::move(read_contacts_once(path, {ReadingRequest{static_cast<double>(k.bp) * 1e-6, true, "hic:KR"}}, "c1")[0]);
    ASSERT_EQ(reading.failure, "");
    const ContactData& data = reading.data;
    EXPECT_EQ(data.bead_count, (200003 + k.bp - 1) / k.bp);
    EXPECT_EQ(data.chrom, "c1");
    EXPECT_EQ(data.chrom_size, 200003);
    const HicNormVector& n = *norm_of(c, "KR", k.from);
    std::map<std::pair<int, int>, std::uint32_t> counts;
    std::map<std::pair<int, int>, double> balanced;
    for (const HicPixel& p : hic_pixels(c.chroms[0], k.from)) {
      const int a = static_cast<int>(p.x * k.from / k.bp), b = static_cast<int>(p.y * k.from / k.bp);
      if (a == b) continue;
      counts[{a, b}] += static_cast<std::uint32_t>(p.count);
      const double v = p.count / (stored(c, n.values[static_cast<std::size_t>(p.x)]) * stored(c, n.values[static_cast<std::size_t>(p.y)]));
      balanced[{a, b}] += std::isfinite(v) && v > 0.0 ? v : 0.0;
    }
    ASSERT_EQ(data.pairs.size(), counts.size());
    std::size_t i = 0;
    for (const auto& [pair, count] : counts) {
      EXPECT_EQ(data.pairs[i], pair);
      EXPECT_EQ(data.counts[i], count);
      EXPECT_NEAR(data.balanced[i], balanced[pair], 1e-9 * balanced[pair]);
      ++i;
    }
    ASSERT_EQ(data.weights.size(), static_cast<std::size_t>(data.bead_count));
    for (int bead = 0; bead < data.bead_count; ++bead) {
      double sum = 0.0;
      int finite = 0;
      for (long long bin = bead * k.bp / k.from; bin < (bead + 1) * k.bp / k.from && bin < static_cast<long long>(n.values.size()); ++bin) {
        const double v = stored(c, n.values[static_cast<std::size_t>(bin)]);
        if (std::isfinite(v) && v != 0.0) {
          sum += 1.0 / v;
          ++finite;
        }
      }
      if (finite == 0) EXPECT_TRUE(std::isnan(data.weights[static_cast<std::size_t>(bead)])) << bead;
      else EXPECT_NEAR(data.weights[static_cast<std::size_t>(bead)], sum / finite, 1e-12) << bead;
    }
  }
}

// A genome read whole: every cis and trans matrix between the chosen
// chromosomes, their beads one after the other in the order chosen, against a
// naive binning of the written pixels; balanced by KR (stored for both
// chromosomes), not by VC (stored for c1 alone).
TEST(HicReader, GenomeOfCisAndTransMatricesAgainstANaiveBinning) {
  struct Case {
    int version;
    long long bp, from;
    const char* chrom;
    std::vector<std::size_t> order;  // indices into the chromosomes
    const char* balance;
  };
  const Case cases[] = {{8, 10000, 10000, "all", {0, 1}, "hic:KR"},
                        {9, 20000, 10000, "c2,c1", {1, 0}, "hic:KR"},
                        {9, 15000, 5000, "c1,c2", {0, 1}, "hic:VC"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + std::to_string(k.bp) + " " + k.chrom);
    const HicContent c = content(k.version, false);
    const std::string path = written(c, "t.hic");
    ContactReading reading =
        std::move(read_contacts_once(path, {ReadingRequest{static_cast<double>(k.bp) * 1e-6, true, k.balance}}, k.chrom)[0]);
    ASSERT_EQ(reading.failure, "");
    const ContactData& data = reading.data;
    std::vector<long long> offset(c.chroms.size());
    long long beads = 0;
    ASSERT_EQ(data.chains.size(), k.order.size());
    for (std::size_t i = 0; i < k.order.size(); ++i) {
      const auto& ch = c.chroms[k.order[i]];
      EXPECT_EQ(data.chains.names[i], ch.name);
      EXPECT_EQ(data.chains.sizes[i], ch.length);
      EXPECT_EQ(data.chains.starts[i], beads);
      offset[k.order[i]] = beads;
      beads += (ch.length + k.bp - 1) / k.bp;
    }
    EXPECT_EQ(data.bead_count, beads);
    const bool kr = std::string(k.balance) == "hic:KR";
    auto n_of = [&](std::size_t chrom, long long bin) { return stored(c, norm_of(c, "KR", k.from, chrom)->values[static_cast<std::size_t>(bin)]); };
    std::map<std::pair<int, int>, std::uint32_t> counts;
    std::map<std::pair<int, int>, double> balanced;
    auto add = [&](std::size_t cx, std::size_t cy, const HicPixel& p) {
      int a = static_cast<int>(offset[cx] + p.x * k.from / k.bp), b = static_cast<int>(offset[cy] + p.y * k.from / k.bp);
      if (a == b) return;
      if (a > b) std::swap(a, b);
      counts[{a, b}] += static_cast<std::uint32_t>(p.count);
      if (!kr) return;
      const double v = p.count / (n_of(cx, p.x) * n_of(cy, p.y));
      balanced[{a, b}] += std::isfinite(v) && v > 0.0 ? v : 0.0;
    };
    for (std::size_t chrom = 0; chrom < c.chroms.size(); ++chrom)
      for (const HicPixel& p : hic_pixels(c.chroms[chrom], k.from)) add(chrom, chrom, p);
    for (const HicPixel& p : hic_pixels(c.trans[0], k.from)) add(0, 1, p);
    ASSERT_EQ(data.pairs.size(), counts.size());
    std::size_t i = 0;
    for (const auto& [pair, count] : counts) {
      EXPECT_EQ(data.pairs[i], pair);
      EXPECT_EQ(data.counts[i], count);
      if (kr) {
        EXPECT_NEAR(data.balanced[i], balanced[pair], 1e-9 * balanced[pair]);
      }
      ++i;
    }
    if (!kr) {
      EXPECT_FALSE(data.is_balanced());
      continue;
    }
    ASSERT_EQ(data.weights.size(), static_cast<std::size_t>(data.bead_count));
    std::size_t masked = 0;
    for (std::size_t chrom = 0; chrom < c.chroms.size(); ++chrom)
      for (long long bead = 0; bead < (c.chroms[chrom].length + k.bp - 1) / k.bp; ++bead) {
        double sum = 0.0;
        int finite = 0;
        for (long long bin = bead * k.bp / k.from; bin < (bead + 1) * k.bp / k.from && bin <= c.chroms[chrom].length / k.from; ++bin) {
          const double v = n_of(chrom, bin);
          if (std::isfinite(v) && v != 0.0) {
            sum += 1.0 / v;
            ++finite;
          }
        }
        const double w = data.weights[static_cast<std::size_t>(offset[chrom] + bead)];
        if (finite == 0) {
          EXPECT_TRUE(std::isnan(w)) << chrom << " " << bead;
          ++masked;
        } else {
          EXPECT_NEAR(w, sum / finite, 1e-12) << chrom << " " << bead;
        }
      }
    EXPECT_GT(masked, 0u);
  }
}

}  // namespace

namespace {

// Through the tool: -balance KR balances a count run by the file's vector
// (one bin of 0: one masked bead), and the same vector as a cooler file's
// weight column (1 / n, by h5py) gives the same run.
TEST(HicReader, BalanceByTheFilesVectorAsByCoolerWeights) {
  HicContent c;
  c.chroms = {{"chr1", 0, {}}};
  std::istringstream lines(file_bytes(example_contacts_path()));
  for (long long a, b; lines >> a >> b;) {
    c.chroms[0].contacts.push_back({a, b, 1.0f});
    c.chroms[0].length = std::max({c.chroms[0].length, a + 1, b + 1});
  }
  c.resolutions = {1000000};
  c.block_bins = 100;
  HicNormVector kr{"KR", 0, 1000000, {}};
  for (long long k = 0; k < c.chroms[0].length / 1000000 + 1; ++k) kr.values.push_back(k == 7 ? 0.0 : 0.5 + 0.01 * static_cast<double>(k % 13));
  c.norms = {kr};
  const RunResult hic = run_tool({"-i", "s.hic", "-res", "1", "-counts", "1", "-balance", "KR", "-seed", "3", "-o", "s.txt"},
                                 {{"s.hic", hic_file(c)}});
  ASSERT_EQ(hic.status, 0) << hic.out;
  EXPECT_NE(hic.out.find("Balancing: KR; masked beads (no weight, chain links only): 1 of 250\n"), std::string::npos) << hic.out;
  // The cooler file of the same contacts, its weight column 1 / n (NaN for n = 0).
  std::string weights = "[";
  for (double n : kr.values) weights += (n == 0.0 ? std::string("float('nan')") : "1 / " + std::to_string(n)) + ", ";
  const std::string cool = temp_file(file_bytes(sample_inputs().mcool), "s.mcool");
  command_output("/usr/bin/python3 -c \"import h5py, numpy; f = h5py.File('" + cool + "', 'r+'); g = f['resolutions/1000000/bins']; "
                 "w = numpy.array(" + weights + "]); g.create_dataset('weight', data=w[:len(g['start'])])\"");
  const RunResult mcool = run_tool({"-i", cool, "-res", "1", "-counts", "1", "-balance", "weights", "-seed", "3", "-o", "s.txt"});
  ASSERT_EQ(mcool.status, 0) << mcool.out;
  EXPECT_EQ(mcool.file("s.txt"), hic.file("s.txt"));
}

}  // namespace
