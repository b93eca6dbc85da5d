// Tests of ensembles of models: the -models and -threads words and their
// checks; K models built at once against K single runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/settings.h"
#include "support/run_binary.h"

namespace {

Settings parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"chromanneal"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(EnsembleOptions, ScanLikeEveryIntegerOption) {
  struct Case {
    std::vector<std::string> words;
    int models;
    int threads;
  };
  const Case cases[] = {
      {{}, 1, 1},
      {{"-models", "5", "-threads", "3"}, 5, 3},
      {{"-threads", "0", "-models", "2.9"}, 2, 0},   // atoi
      {{"-models", "x", "-threads", "-2"}, 0, -2},   // kept; the check rejects them
      {{"-models", "4", "-models"}, 4, 1},           // the last word is never an option
      {{"-model", "4", "-thread", "2"}, 1, 1},       // matched whole
      {{"-seed", "-models", "3"}, 3, 1},             // a value is examined in turn
  };
  for (const Case& c : cases) {
    const Settings s = parse(c.words);
    EXPECT_EQ(s.models, c.models);
    EXPECT_EQ(s.threads, c.threads);
  }
}

TEST(EnsembleOptions, CountsBelowTheirLeastAreRejectedBeforeReading) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-models", "0"}, "The number of models -models must be 1 or more; it is 0\n"},
      {{"-models", "-3", "-threads", "-1"}, "The number of models -models must be 1 or more; it is -3\n"},
      {{"-threads", "-1"}, "The number of threads -threads must be 0 (one per core) or more; it is -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-i", "missing.txt", "-res", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool(args);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
  }
}

}  // namespace
