// The driver of every run (see driver.h).
#include "run/driver.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/first_failure.h"
#include "base/interrupt.h"
#include "base/output_file.h"
#include "base/printable.h"
#include "refinement/simulation.h"
#include "refinement/structure_writers.h"
#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "run/ensemble.h"
#include "run/extra_outputs.h"
#include "run/report_file.h"
#include "run/run_inputs.h"
#include "run/run_plan.h"

namespace {

constexpr const char* kOutputOpenError = "Unable to open the output the cost file ";

// What every model of a run reads: its plan and what the run read; with
// -html, where each model leaves what it adds to the page.
struct RunContext {
  const Settings& settings;
  const RunPlan& plan;
  const RunInputs& inputs;
  std::chrono::steady_clock::time_point started;
  std::vector<PageModel>* pages;  // one per model; none without -html
};

// The coordinates of `chain`'s first `count` beads, for the ensemble summary.
Coordinates chain_coordinates(const Double_list& chain, int count) {
  Coordinates out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const node& bead = chain.at(i);
    out[static_cast<std::size_t>(i)] = {bead.x, bead.y, bead.z};
  }
  return out;
}

// One model of the run: its stages in order, then its files.
class ModelDriver {
 public:
  ModelDriver(const RunContext& run, ModelJob& job)
      : run_(run), job_(job), model_(std::move(job.restraints), run.plan.model, job.seed, job.reporter) {}

  Coordinates run() {
    ChainId chain = ChainId::coarse;
    for (const Stage& stage : run_.plan.stages) {
      run_stage(stage, model_, record_);
      chain = stage.chain;
      if (!stage.stopped_during.empty() && stop_requested()) return stop(chain, stage.stopped_during);
    }
    if (!run_.plan.line_before_structure.empty()) job_.reporter.line(run_.plan.line_before_structure);
    write_outputs(chain, true);
    if (!job_.keep_coordinates) return {};
    return chain == ChainId::fine ? chain_coordinates(model_.state.fine_chain, model_.state.fine_chain.size)
                                  : chain_coordinates(model_.state.chain, model_.bead_count);
  }

 private:
  // The structure of the moment, whole, with the other outputs and the
  // report of its chain (announced, and the plan's line after the structure,
  // only when `announce` and every output was written); each is written
  // even when another failed, and the first failure ends the run once they
  // all are. False when a coordinate list of a stopped run went to the screen.
  bool write_outputs(ChainId chain, bool announce) {
    const std::string& path = job_.outputs.structure;
    bool on_file = true;
    FirstFailure outputs;
    outputs.attempt([&] {
      if (run_.plan.layout == StructureLayout::coordinate_list) {
        // A stopped run names where its coordinates went (a file that cannot
        // be opened sends them to the screen).
        on_file = !stop_requested() || can_open_for_writing(path);
        model_.print_list_to_file(path.c_str());
        return;
      }
      if (run_.plan.layout == StructureLayout::genome_list) {
        OutputFile file;
        if (!file.open(path)) fail(kOutputOpenError);
        write_genome_structure(model_.state.of(chain), genome_of(chain).chains, file);
        if (!file.finish()) fail_unfinished(path);
        return;
      }
      bool opened = false;
      if (!model_.write_fine_layout(chain, path, &opened)) {
        if (!opened) fail(kOutputOpenError);
        fail_unfinished(path);
      }
    });
    outputs.attempt([&] {
      // A genome stopped at 1 Mb writes its coarse chromosomes.
      write_extra_outputs(job_.outputs, model_.state.of(chain),
                          run_.inputs.coarse_chains.empty() ? run_.inputs.genome : genome_of(chain));
    });
    announce = announce && !outputs.failed();
    if (announce && !run_.plan.line_after_structure.empty()) job_.reporter.line(run_.plan.line_after_structure);
    outputs.attempt([&] { report(chain, announce); });
    outputs.attempt([&] { page(chain); });
    outputs.raise();
    return on_file;
  }

  // The counts a report of the coarse chain reads: a one-stage model holds
  // its coarse restraints to the end; a two-stage run keeps the counts it
  // reports apart (its models free the restraints).
  const ContactData& coarse_counts() const {
    return run_.inputs.shape.fine_beads == 0 ? model_.coarse_restraints().counts() : run_.inputs.reported;
  }

  // What the model adds to the -html page: its seed, the report's figures
  // and cost, and for model 1 the maps of the chain written against the
  // contacts its fit used; the page itself when the run has one model.
  void page(ChainId chain) {
    if (run_.pages == nullptr) return;
    const bool fine = chain == ChainId::fine;
    const Double_list& shown = model_.state.of(chain);
    PageModel& record = (*run_.pages)[static_cast<std::size_t>(job_.number - 1)];
    record.seed = seed_text(job_.seed, run_.settings);
    record.final_cost = record_.reported_cost;
    record.cooling_levels = static_cast<long long>(record_.levels.size());
    if (fine && run_.plan.report_fine_chain) {
      record.figures = quality_figures(shown, model_.restraints->fine_contacts());
      if (run_.plan.report_fine_count_cost) {
        record.final_cost = model_.count_cost(ChainId::fine).total(shown, model_.fine_bead_count);
      }
    } else {
      record.figures = quality_figures(model_.state.chain, coarse_counts());
    }
    if (job_.number != 1) return;
    page_maps_ = page_maps(shown, fine ? &model_.restraints->fine_contacts() : &coarse_counts());
    const Double_list* const models[] = {&shown};
    write_html_output(job_.outputs, PageContents{models, genome_of(chain), page_maps_, {record},
                                                 run_.settings.command_line});
  }

  // The genome of the chain written: a coarse chain (a stopped two-stage
  // run) at 500 kb, without the fine beads' weights.
  BeadGenome genome_of(ChainId chain) const {
    BeadGenome genome = run_.inputs.genome;
    if (chain == ChainId::coarse && run_.inputs.shape.fine_beads > 0) {
      genome.bin_size = std::llround(kCoarseResolution * 1000000.0);
      genome.weights.clear();
      if (!run_.inputs.coarse_chains.empty()) {
        genome.bin_size = std::llround(kGenomeCoarseResolution * 1000000.0);
        genome.chains = run_.inputs.coarse_chains;
      }
    }
    return genome;
  }

 public:
  // Model 1's maps, for an ensemble's page.
  PageMaps page_maps_;

 private:

  // The report of the chain written: the fine chain against its contacts
  // when the plan reports it, else the coarse chain against its counts.
  void report(ChainId chain, bool announce) {
    if (job_.outputs.report.empty()) return;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - run_.started;
    RunRecord record;
    record.final_cost = record_.reported_cost;
    record.levels = record_.levels;
    record.wall_seconds = wall.count();
    if (chain == ChainId::fine && run_.plan.report_fine_chain) {
      const Double_list& fine = model_.state.fine_chain;
      // The count cost of the structure written (the fine-tuning moved it).
      if (run_.plan.report_fine_count_cost) {
        record.final_cost = model_.count_cost(ChainId::fine).total(fine, model_.fine_bead_count);
      }
      write_quality_report(job_.outputs.report, fine, model_.restraints->fine_contacts(), record,
                           run_.plan.count_run, job_.reporter, announce);
      return;
    }
    // A one-stage model holds its coarse restraints to the end; a two-stage
    // run keeps the counts it reports apart (its models free the restraints).
    const ContactData& counts =
        run_.inputs.shape.fine_beads == 0 ? model_.coarse_restraints().counts() : run_.inputs.reported;
    write_quality_report(job_.outputs.report, model_.state.chain, counts, record, run_.plan.count_run, job_.reporter,
                         announce);
  }

  Coordinates stop(ChainId chain, const std::string& stage) {
    // The report of that moment, too, without a line of its own.
    const bool on_file = write_outputs(chain, false);
    job_.reporter.line(std::string("Stopped by ") + stop_signal_name() + " during " + stage +
                       ": the structure of that moment has been written to " +
                       (on_file ? printable(job_.outputs.structure) : std::string("the screen")));
    return {};
  }

  const RunContext& run_;
  ModelJob& job_;
  Simulation model_;
  StageRecord record_;
};

}  // namespace

int run(const Settings& settings, Reporter& reporter) {
  const auto started = std::chrono::steady_clock::now();
  RunInputs inputs = read_run_inputs(settings, reporter);
  reporter.line(inputs.target_line);
  const bool delta_wanted = writes_delta_matrix(settings);
  reporter.line(delta_wanted ? "Reading Hi-C data and generating the delta matrix." : "Reading Hi-C data.");
  const int n = inputs.shape.beads;
  // A count run without -deltafile 1 neither computes nor writes it: its
  // cost never reads it.
  Matrix delta = delta_wanted ? calculate_t1(n, inputs.contacts, settings.mu2) : Matrix();
  reporter.line(inputs.generating_line);
  if (delta_wanted) write_delta_matrix_file(delta);
  ModelRestraints restraints =
      make_restraints(n, std::move(inputs.contacts), std::move(delta), inputs.shape.fine_beads,
                      std::move(inputs.fine), settings.mu2, settings.cost_settings(), std::move(inputs.coarse_counts),
                      std::move(inputs.first_counts));
  const RunPlan plan = make_plan(settings, inputs.shape, restraints);
  std::vector<PageModel> pages(settings.html_path.empty() ? 0 : static_cast<std::size_t>(settings.models));
  PageMaps first_maps;
  const RunContext context{settings, plan, inputs, started, pages.empty() ? nullptr : &pages};
  std::vector<Coordinates> models = run_models(settings, std::move(restraints), reporter, [&](ModelJob& job) {
    ModelDriver model(context, job);
    Coordinates coordinates = model.run();
    if (job.number == 1) first_maps = std::move(model.page_maps_);
    return coordinates;
  });
  // A stopped run has written each model's structure of that moment; no summary.
  if (stop_requested()) return 128 + stop_signal();
  finish_ensemble(settings, std::move(models), inputs.genome, reporter,
                  PageContents{{}, inputs.genome, std::move(first_maps), std::move(pages), settings.command_line});
  return 0;
}
