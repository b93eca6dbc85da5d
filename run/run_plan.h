// The plan of a run, made once from its settings and what its contacts
// gave: the stages every model runs, what each model is made with, how its
// structure is written and what its report describes. A one-stage run, a
// two-stage run and an ensemble of either are plans run by one driver
// (run/driver.h).
#pragma once

#include <string>
#include <vector>

#include "refinement/simulation.h"
#include "restraints/restraints.h"
#include "run/settings.h"
#include "run/stage.h"

// How a model's structure file is laid out.
enum class StructureLayout {
  coordinate_list,  // the list of a one-stage run at 0.5 Mb or more (on screen when the file cannot be opened)
  fine_layout,      // the fine-structure layout (a run below 0.5 Mb)
  genome_list,      // a genome's beads: chromosome, bead (from 1 in its chromosome), x, y, z
};

struct RunPlan {
  ModelSettings model;          // what each model is made with
  std::vector<Stage> stages;    // in order
  StructureLayout layout = StructureLayout::coordinate_list;
  // The line before the structure is written, and the one after it (either
  // may be empty).
  std::string line_before_structure;
  std::string line_after_structure;
  // The report of a structure on the fine chain describes that chain
  // against its contacts (else the coarse chain against its counts); with
  // the count cost its cost is the fine chain's count cost.
  bool report_fine_chain = false;
  bool report_fine_count_cost = false;
  bool count_run = false;  // -counts 1: the report says how the counts were balanced
};

// What the plan is made from besides the settings.
struct RunShape {
  int beads = 0;       // the coarse (or only) chain's
  int fine_beads = 0;  // the fine chain's; 0 in a one-stage run
};

// The longest fine chain the report describes (its figures read every pair);
// a longer one is reported by its 500 kb chain.
inline constexpr int kReportedFineBeads = 2048;

// The plan of a run of `settings` on `restraints` (the count cost's scales
// are read from them).
RunPlan make_plan(const Settings& settings, const RunShape& shape, const ModelRestraints& restraints);
