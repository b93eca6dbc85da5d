// Tests of the bounds that end a cooling which would never freeze (see
// refinement/cooling.h): beads too far apart to feel each other make every
// move free, so every level keeps its 10 x N moves at once; at 0 the
// temperature cannot be lowered, and the cooling ends after 100 levels with
// its line. A stop request ends the cooling before its next move.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "base/interrupt.h"
#include "refinement/cooling.h"
#include "support/model_fixture.h"

namespace {

// 100 beads on a grid of spacing 100 (far past the cut-off of 16), with a
// link limit that lets every bead move: every trial is kept.
fixture::ModelSetup free_beads(double temperature) {
  fixture::ModelSetup setup;
  for (int i = 0; i < 100; ++i)
    setup.beads.push_back({50.0 + 100 * (i % 5), 50.0 + 100 * (i / 5 % 5), 50.0 + 100 * (i / 25)});
  setup.d1 = 1000.0;
  setup.temperature = temperature;
  return setup;
}

}  // namespace

TEST(CoolingBounds, ATemperatureThatCannotBeLoweredEndsTheCoolingAfter100Levels) {
  for (double start : {0.0, 1e-322}) {
    SCOPED_TRACE(start);
    auto model = fixture::build_model(free_beads(start));
    CoolingCounters counters;
    const std::string out = fixture::stdout_of([&] { counters = run_cooling(*model, 0); });
    // 1e-322 is 20 least subnormals (4.9e-324 each); 0.9 takes it, rounding
    // to whole ones, through 18, 16, 14, 13, ..., 6 to 5 (2.5e-323) in 12
    // levels, and keeps 5 (4.5 and a little rounds up to 5).
    const int falling = start == 0.0 ? 0 : 12;
    EXPECT_EQ(counters.level, falling + kLevelsAtLowestTemperature);
    EXPECT_EQ(counters.exhausted_levels, 0);
    for (const CoolingLevel& l : counters.levels) EXPECT_EQ(l.kept, 10 * 100);
    const std::string last = std::string("Cooling ended: 100 levels at the temperature ") +
                             (start == 0.0 ? "0" : "2.47033e-323") + ", which cannot be lowered any further\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
  }
}

TEST(CoolingBounds, AStopRequestEndsTheCoolingBeforeItsNextMove) {
  auto model = fixture::build_model(free_beads(10.0));
  request_stop(SIGINT);
  CoolingCounters counters;
  fixture::stdout_of([&] { counters = run_cooling(*model, 0); });
  request_stop(0);
  EXPECT_TRUE(counters.interrupted);
  EXPECT_EQ(counters.level, 1);
  EXPECT_EQ(counters.trials, 0);
  EXPECT_EQ(model->state.counters.trials, 0);
}
