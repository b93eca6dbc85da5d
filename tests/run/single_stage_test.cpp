// Tests of the single-stage run: the cooling schedule by its counters and
// the invariants of its levels and messages, and the
// built tool end to end on small contacts files and on the real sample (the
// order of its messages, the temperatures, the cost lines, the stop rule,
// the output file, the seed, and the three ways the end can go wrong).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "restraints/contacts_reader.h"
#include "restraints/delta_matrix.h"
#include "refinement/cooling.h"
#include "support/model_fixture.h"
#include "support/run_binary.h"

namespace {

using fixture::Bead;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What an output stream writes for a real by default.
std::string stream_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::unique_ptr<Simulation> grown_model(const fixture::ModelSetup& setup) {
  auto model = fixture::build_model(setup);
  while (!model->rand_initialize()) {
  }
  return model;
}

// A model in which only bead 1 can move, hopping around bead 2 at distance
// 1 (link limit 1): four of its five candidates leave the cost unchanged,
// the fifth is bead 2's own point, where the pair potential is not a number.
// Every other bead is far from its chain neighbours and has no candidate.
// With 8 beads a trial is kept with probability 0.8 / 8 = 0.1, exactly the
// acceptance limit, whatever the temperature: levels end either way.
fixture::ModelSetup frozen_but_one(std::uint64_t seed) {
  fixture::ModelSetup setup;
  setup.beads = {{6, 5, 5}, {5, 5, 5}, {30, 5, 5}, {30, 30, 5}, {5, 30, 5}, {5, 30, 30}, {30, 30, 30}, {30, 5, 30}};
  setup.d1 = 1.0;
  setup.seed = seed;
  return setup;
}

TEST(Cooling, FollowsTheScheduleLevelByLevel) {
  struct Case {
    const char* name;
    int beads;           // 0: the frozen model above
    double temperature;
    int cost_mode;
    std::uint64_t seed;
  };
  const Case cases[] = {
      {"one free bead", 0, 10.0, 0, 1},
      {"one free bead, other seed", 0, 10.0, 0, 2},
      {"one free bead, third seed", 0, 10.0, 0, 3},
      {"pair potential, grown chain", 10, 10.0, 0, 4},
      {"pair potential, hot start", 6, 400.0, 0, 5},
      {"restraint cost, grown chain", 10, 10.0, 1, 6},
      {"restraint cost, cold start", 8, 0.05, 1, 7},
  };
  int resets_seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    if (c.beads == 0) {
      setup = frozen_but_one(c.seed);
    } else {
      setup.bead_count = c.beads;
      setup.seed = c.seed;
      setup.contacts = fixture::zeros(c.beads);
      for (std::size_t k = 0; k + 2 < static_cast<std::size_t>(c.beads); k += 3)
        setup.contacts[k][k + 2] = setup.contacts[k + 2][k] = 1.0;
      setup.delta = calculate_t1(c.beads, setup.contacts, 2.0);
    }
    setup.temperature = c.temperature;
    auto model = c.beads == 0 ? fixture::build_model(setup) : grown_model(setup);
    const int n = model->bead_count;
    const long long trials_before = model->state.counters.trials;
    const long long kept_before = model->state.counters.kept;

    CoolingCounters counters;
    const std::string out = fixture::stdout_of([&] { counters = run_cooling(*model, c.cost_mode); });
    const std::vector<CoolingLevel>& levels = counters.levels;
    ASSERT_GE(levels.size(), 3u);
    EXPECT_EQ(counters.level, static_cast<int>(levels.size()));
    EXPECT_EQ(counters.exhausted_levels, 3);

    // Every trial and kept move of the levels is one of the model's.
    long long trials = 0, kept = 0;
    for (const CoolingLevel& l : levels) trials += l.trials, kept += l.kept;
    EXPECT_EQ(model->state.counters.trials - trials_before, trials);
    EXPECT_EQ(model->state.counters.kept - kept_before, kept);

    // A level uses all its 100 N trials, or ends the moment it keeps 10 N
    // moves; the last three are exhausted and no three before them are.
    // The temperature falls by 0.9 from level to level, and the model is
    // left at the one after the last level.
    int run = 0;
    double t = c.temperature;
    std::string expected;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const CoolingLevel& l = levels[i];
      EXPECT_EQ(l.temperature, t) << "level " << i + 1;
      EXPECT_LE(l.trials, 100 * n);
      EXPECT_LE(l.kept, 10 * n);
      const bool exhausted = l.kept < 10 * n;
      if (exhausted) {
        EXPECT_EQ(l.trials, 100 * n) << "level " << i + 1;
        ++run;
      } else {
        resets_seen += run > 0;
        run = 0;
      }
      if (i + 3 < levels.size()) {
        EXPECT_LT(run, 3) << "level " << i + 1;
      }
      expected += "Temperature: " + stream_text(t) + "\n";
      if (c.cost_mode == 1) expected += "Temperature: " + stream_text(t) + "; Cost: @\n";
      t = 0.9 * t;
    }
    EXPECT_EQ(run, 3);
    EXPECT_EQ(model->state.temperature, t);

    // One temperature line per level; under the restraint cost also the
    // level's cost, the last of them the final chain's whole cost.
    std::vector<std::string> got = lines_of(out);
    std::vector<std::string> want = lines_of(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::size_t at = want[i].find('@');
      if (at == std::string::npos) {
        EXPECT_EQ(got[i], want[i]);
      } else {
        EXPECT_EQ(got[i].substr(0, at), want[i].substr(0, at));
      }
    }
    if (c.cost_mode == 1) {
      EXPECT_EQ(got.back(), "Temperature: " + stream_text(levels.back().temperature) + "; Cost: " +
                                stream_text(model->state.current_cost));
      EXPECT_NEAR(model->state.current_cost, model->calculate_cost2(1.0),
                  1e-9 * (1.0 + std::fabs(model->state.current_cost)));
    }
  }
  EXPECT_GT(resets_seen, 0) << "no case had an exhausted level followed by a full one";
}

// A small contacts file: at 1 Mb its largest position gives 10 beads, at
// 0.5 Mb 20.
const char* kContacts = "0 2500000\n1000000 3500000\n4200000 7800000\n5100000 9600000\n800000 6100000\n";

// The coordinate list file (or fallback text) as beads; each line must be
// three right-aligned fields of width 8.
std::vector<Bead> parse_coordinates(const std::string& text) {
  std::vector<Bead> out;
  for (const std::string& line : lines_of(text)) {
    EXPECT_EQ(line.size(), 24u) << line;
    if (line.size() != 24u) continue;
    Bead b;
    for (std::size_t a = 0; a < 3; ++a) b[a] = std::stod(line.substr(8 * a, 8));
    out.push_back(b);
  }
  return out;
}

// A finished chain of a run: whole coordinates within the lattice, links
// within the link limit and, under the pair potential, no two beads on one
// point.
void expect_valid_chain(const std::vector<Bead>& chain, int beads, bool distinct) {
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(beads));
  for (std::size_t k = 0; k < chain.size(); ++k) {
    for (double v : chain[k]) {
      EXPECT_EQ(v, std::floor(v));
      EXPECT_GE(v, 0.0);
      EXPECT_LT(v, 5.0 * beads);
    }
    if (k > 0) {
      EXPECT_LE(fixture::plain_distance(chain[k - 1], chain[k]), 8.0) << "link " << k;
    }
    for (std::size_t j = 0; distinct && j < k; ++j) {
      EXPECT_NE(chain[j], chain[k]) << "beads " << j + 1 << " and " << k + 1;
    }
  }
}

// Checks the messages of a single-stage run and returns the temperature lines.
std::vector<std::string> expect_run_messages(const RunResult& r, const std::string& res_text, int beads,
                                             const std::string& kb_text) {
  const std::vector<std::string> lines = lines_of(r.out);
  EXPECT_GE(lines.size(), 9u);
  if (lines.size() < 9u) return {};
  EXPECT_EQ(lines[0], "Target resolution: " + res_text + " Mb. A structure with " + std::to_string(beads) +
                          " beads will be generated.");
  EXPECT_EQ(lines[1], "Reading Hi-C data and generating the delta matrix.");
  EXPECT_EQ(lines[2], "Generating " + kb_text + " kb structure");
  EXPECT_EQ(lines[3], "Initialization of the 3D structure started.");
  std::size_t i = 4;
  while (i < lines.size() && lines[i] ==
                                 "The size of candidate nodes are 0! initialization failed! There are no enough space. "
                                 "Erase everything and restar")
    ++i;
  EXPECT_EQ(lines[i], "Cooling started.");
  EXPECT_EQ(lines.back(), kb_text + " kb structure has been generated");
  EXPECT_EQ(r.out.back(), '\n');
  return std::vector<std::string>(lines.begin() + static_cast<long>(i) + 1, lines.end() - 1);
}

// Checks the cooling lines: at least three levels, the first at the default
// -t of 10, each next one 0.9 times the one before.
void expect_cooling_temperatures(const std::vector<std::string>& levels) {
  ASSERT_GE(levels.size(), 3u);
  double t = 10.0;
  for (const std::string& line : levels) {
    EXPECT_EQ(line, "Temperature: " + stream_text(t));
    t = 0.9 * t;
  }
}

TEST(SingleStageRun, MessagesTemperaturesAndTheStructureFile) {
  struct Case {
    const char* res;
    int beads;
    const char* kb;
  };
  const Case cases[] = {{"1", 10, "1000"}, {"0.5", 20, "500"}, {"2", 5, "2000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.res);
    RunResult r = run_tool({"-i", "contacts.txt", "-res", c.res, "-seed", "17"}, {{"contacts.txt", kContacts}});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> levels = expect_run_messages(r, c.res, c.beads, c.kb);
    // Each level prints its temperature; the first is -t, each next 0.9 times it.
    expect_cooling_temperatures(levels);
    if (levels.size() < 3u) continue;
    EXPECT_EQ(levels[0], "Temperature: 10");
    EXPECT_EQ(levels[1], "Temperature: 9");
    EXPECT_EQ(levels[2], "Temperature: 8.1");
    // Without -o the structure goes to "none1".
    ASSERT_TRUE(r.has_file("none1"));
    expect_valid_chain(parse_coordinates(r.file("none1")), c.beads, true);
    EXPECT_EQ(lines_of(r.file("delta_matrix_out")).size(), static_cast<std::size_t>(c.beads));
    EXPECT_EQ(r.err, "");
  }
}

TEST(SingleStageRun, CostModeOnePrintsTheCostOfEachLevel) {
  RunResult r =
      run_tool({"-i", "contacts.txt", "-res", "1", "-cost", "1", "-seed", "5", "-o", "out.txt"}, {{"contacts.txt", kContacts}});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = expect_run_messages(r, "1", 10, "1000");
  ASSERT_GE(lines.size(), 6u);
  ASSERT_EQ(lines.size() % 2, 0u);
  double t = 10.0;
  std::string last_cost;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const std::string prefix = "Temperature: " + stream_text(t);
    EXPECT_EQ(lines[i], prefix);
    ASSERT_EQ(lines[i + 1].rfind(prefix + "; Cost: ", 0), 0u) << lines[i + 1];
    last_cost = lines[i + 1].substr(prefix.size() + 8);
    t = 0.9 * t;
  }
  EXPECT_FALSE(r.has_file("none1"));
  const std::vector<Bead> chain = parse_coordinates(r.file("out.txt"));
  expect_valid_chain(chain, 10, false);
  // The last cost line shows the restraint cost of the chain that was written.
  const std::string path = temp_file(kContacts);
  Matrix contacts = read_correlation(1.0, path);
  Matrix delta = calculate_t1(10, contacts, 2.0);
  const fixture::Reference ref = fixture::reference_cost2(chain, 10, contacts, delta, {});
  EXPECT_NEAR(std::stod(last_cost), ref.value, 1e-5 * ref.scale + 1e-12) << last_cost;
  EXPECT_EQ(last_cost, stream_text(std::stod(last_cost)));
}

TEST(SingleStageRun, TheSeedDecidesEverything) {
  auto run = [](const char* seed) {
    return run_tool({"-i", "contacts.txt", "-res", "0.5", "-cost", "1", "-seed", seed}, {{"contacts.txt", kContacts}});
  };
  RunResult a = run("41"), b = run("41"), c = run("42");
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  ASSERT_EQ(c.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.file("none1"), b.file("none1"));
  EXPECT_EQ(a.file("delta_matrix_out"), b.file("delta_matrix_out"));
  EXPECT_NE(a.file("none1"), c.file("none1"));
  EXPECT_NE(a.out, c.out);
  EXPECT_EQ(a.file("delta_matrix_out"), c.file("delta_matrix_out"));
}

TEST(SingleStageRun, EveryCostModeButOneIsThePairPotentialRun) {
  auto run = [](const char* cost) {
    return run_tool({"-i", "contacts.txt", "-res", "1", "-cost", cost, "-seed", "9"}, {{"contacts.txt", kContacts}});
  };
  const RunResult plain = run("0");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out.find("; Cost: "), std::string::npos);
  for (const char* cost : {"2", "-1", "1000"}) {
    SCOPED_TRACE(cost);
    const RunResult r = run(cost);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.file("none1"), plain.file("none1"));
  }
}

TEST(SingleStageRun, ContactsThatGiveOneBeadStopRightAfterReading) {
  struct Case {
    const char* name;
    const char* contents;
  };
  const Case cases[] = {{"empty file", ""}, {"all in the first bin", "5 7\n100 999999\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_tool({"-i", "contacts.txt", "-res", "1", "-seed", "1"}, {{"contacts.txt", c.contents}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("File :< contacts.txt >", 0), 0u) << r.out;
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
    EXPECT_FALSE(r.has_file("none1"));
  }
}

TEST(SingleStageRun, AWriteErrorOnTheStructureFileEndsWithStatusOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string dir = std::filesystem::path(temp_file("", "placeholder")).parent_path().string();
  const std::string link = dir + "/full_structure";
  std::filesystem::create_symlink("/dev/full", link);
  RunResult r = run_tool({"-i", "contacts.txt", "-res", "1", "-seed", "3", "-o", link}, {{"contacts.txt", kContacts}});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(link), std::string::npos) << lines.back();
  EXPECT_EQ(r.out.find("kb structure has been generated"), std::string::npos);
  EXPECT_EQ(r.out.find("Unable to open the output file!"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A structure file that cannot be opened is found before the work, as in a
// two-stage run (no coordinates on the screen and status 0 any more).
TEST(SingleStageRun, AStructureFileThatCannotBeOpenedStopsTheRunBeforeTheWork) {
  const char* resolutions[] = {"1", "0.5"};
  for (const char* res : resolutions) {
    SCOPED_TRACE(res);
    RunResult r = run_tool({"-i", "contacts.txt", "-res", res, "-seed", "3", "-o", "missing/dir/out.txt"},
                           {{"contacts.txt", kContacts}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open the output the cost file ");
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
    EXPECT_FALSE(r.has_file("none1"));
    EXPECT_FALSE(r.has_file("missing"));
  }
}

TEST(SingleStageRun, TheRealSample) {
  struct Case {
    const char* res;
    int beads;
    const char* kb;
  };
  const Case cases[] = {{"1", 250, "1000"}, {"0.5", 499, "500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.res);
    RunResult r = run_tool({"-i", example_contacts_path(), "-res", c.res, "-seed", "2024", "-o", "chr1.txt"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> levels = expect_run_messages(r, c.res, c.beads, c.kb);
    expect_cooling_temperatures(levels);
    expect_valid_chain(parse_coordinates(r.file("chr1.txt")), c.beads, true);
    EXPECT_EQ(lines_of(r.file("delta_matrix_out")).size(), static_cast<std::size_t>(c.beads));
  }
}

}  // namespace
