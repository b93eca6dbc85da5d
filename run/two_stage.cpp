// The two-stage run, for -res below 0.5 Mb (see pipelines.h): a 500 kb
// structure is annealed, expanded to the target resolution, fine-tuned at a
// fixed temperature and written in the fine-structure layout. The fine
// restraints stay sparse: no bead-count-squared matrix is built for them.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "refinement/count_annealing.h"
#include "refinement/fine_tuning.h"
#include "refinement/simulation.h"
#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "restraints/pair_weights.h"
#include "base/failure.h"
#include "base/first_failure.h"
#include "base/memory.h"
#include "base/number_format.h"
#include "base/reporter.h"
#include "base/output_file.h"
#include "base/interrupt.h"
#include "base/run_size.h"
#include "run/ensemble.h"
#include "run/extra_outputs.h"
#include "run/pipelines.h"

namespace {

constexpr const char* kOutputOpenError = "Unable to open the output the cost file ";
constexpr double kBytesPerFineBead = 160.0;  // node, index, expansion state: a generous bound
// The longest fine chain the report describes (its figures read every pair);
// a longer one is reported by its 500 kb chain.
constexpr int kReportedFineBeads = 2048;

}  // namespace

int run_two_stage(const Settings& settings, Reporter& reporter) {
  const auto started = std::chrono::steady_clock::now();
  const double res = settings.resolution;
  const bool counts = settings.counts == 1;
  // Both readings of the file in one pass; the fine pairs are kept only when
  // the pair potential can need them. Each reading fails in its turn.
  std::vector<ContactReading> readings = read_contacts_once(
      settings.contacts_path, {ReadingRequest{kCoarseResolution, true},
                               ReadingRequest{res, counts || !settings.report_path.empty() ||
                                                   PairWeights::needs_pairs(settings.mu2, settings.theta1)}},
      settings.chrom);
  ContactData coarse = readings[0].take();
  if (coarse.bead_count <= 1) {
    // The user asked for -res, not for 500 kb: the message names both, and the way out.
    fail("File :< " + settings.contacts_path +
         " >gives a single bead at 0.5 Mb, the first stage of a two-stage run at " + real_text(res) +
         " Mb: there is nothing to fold there; -stages 1 folds at " + real_text(res) + " Mb in one stage\n");
  }
  Matrix contacts = dense_contact_matrix(coarse, settings.contacts_path);
  const int n = coarse.bead_count;
  record_run_size(n, kCoarseResolution);
  ContactData fine = readings[1].take();
  require_contacts(fine, res, settings);
  readings.clear();
  const int fine_count = fine.bead_count;
  // Every model running at once has its own fine chain.
  if (!fits_in_memory(kBytesPerFineBead * fine_count * running_models(settings))) {
    std::string message = "File :< " + settings.contacts_path + " >gives ";
    append_int(message, fine_count);
    fail(message + " beads at " + real_text(res) + " Mb resolution: the high-resolution chain would not fit in memory\n");
  }
  // The output is written only after all the work; find out now whether it can be.
  for (int k = 1; k <= settings.models; ++k) {
    if (!can_open_for_writing(model_outputs(settings, k).output_path)) fail(kOutputOpenError);
  }
  for (int k = 1; k <= settings.models; ++k) require_report_writable(model_outputs(settings, k));
  check_model_outputs(settings, fine_count);

  std::string line = "Target resolution: " + real_text(res) + " Mb. A structure at 500 kb resolution with ";
  append_int(line, n);
  line += " beads will be generated first and then extended to ";
  append_int(line, fine_count);
  reporter.line(line + " beads.");
  reporter.line("Reading Hi-C data and generating the delta matrix.");
  Matrix delta = calculate_t1(n, contacts, settings.mu2);
  reporter.line("Generating 500 kb structure.");

  write_delta_matrix_file(delta);
  // A long fine chain is reported by the coarse chain against its counts;
  // the count cost keeps those counts only until the coarse restraints are
  // released.
  const bool report_fine = fine_count <= kReportedFineBeads;
  // A run stopped in the coarse cooling reports its 500 kb chain too.
  const ContactData reported = settings.report_path.empty() ? ContactData{0, {}} : coarse;
  const BeadGenome genome = bead_genome(settings, coarse);
  const std::shared_ptr<Restraints> restraints =
      build_restraints(settings, std::move(contacts), std::move(delta), fine_count, std::move(fine),
                       counts ? std::move(coarse) : ContactData{0, {}});
  // The coarse restraints are freed once no model scores its coarse chain
  // any more: after the coarse annealing of the last model.
  std::atomic<int> coarse_left{settings.models};
  std::vector<Coordinates> models = run_models(settings, reporter, [&](const ModelJob& job) {
    Reporter& out = job.reporter;
    CoolingCounters cooling;
    auto model = build_and_anneal(settings, restraints, job.seed, out, &cooling);
    double reported_cost = model->state.current_cost;

    const std::string& path = job.settings.output_path;
    // The report of the chain written: the fine chain against the fine
    // counts when the report reads those, else the 500 kb chain.
    auto report = [&](bool coarse_chain, bool announce) {
      const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
      if (report_fine && !coarse_chain) {
        // The count cost of the structure written (the fine-tuning moved it).
        if (counts) {
          reported_cost = model->restraints->count_cost(ChainId::fine).total(model->state.fine_chain, fine_count);
        }
        write_quality_report(job.settings, model->state.fine_chain, model->restraints->fine_contacts(),
                             RunRecord{reported_cost, cooling.levels, wall.count()}, out, announce);
      } else {
        write_quality_report(job.settings, model->state.chain, reported,
                             RunRecord{reported_cost, cooling.levels, wall.count()}, out, announce);
      }
    };
    // The structure of the moment, whole: the fine chain, or the coarse chain
    // when the cooling was stopped, with the other outputs and the report of
    // that chain; each is written even when another failed, and the first
    // failure ends the run once they all are.
    auto write_outputs = [&](bool coarse_chain, bool announce) {
      FirstFailure outputs;
      outputs.attempt([&] {
        bool opened = false;
        const bool written = coarse_chain ? model->print_chain_in_fine_layout(path, &opened)
                                          : model->print_fine_structure(path, &opened);
        if (!written) {
          if (!opened) fail(kOutputOpenError);
          fail("Unable to write the output file " + path + " completely! Is the disk full?\n");
        }
      });
      outputs.attempt([&] {
        write_extra_outputs(job.settings, coarse_chain ? model->state.chain : model->state.fine_chain, genome);
      });
      outputs.attempt([&] { report(coarse_chain, announce && !outputs.failed()); });
      outputs.raise();
    };
    auto stop = [&](bool coarse_chain, const char* stage) {
      // The report of that moment, too, without a line of its own.
      write_outputs(coarse_chain, false);
      report_stop(out, stage, path);
      return Coordinates{};
    };
    if (stop_requested()) return stop(true, "the cooling (the 500 kb structure)");
    record_run_size(fine_count, res);
    // With the count cost, a fine chain that the coarse one cannot shape, or
    // that is short, grows afresh instead of from the expansion.
    const bool fresh = counts && grows_fine_chain_afresh(n, fine_count);
    if (fresh) {
      out.line("A structure at 500 kb resolution has been generated. The high-resolution structure grows afresh on "
               "its counts.");
    } else {
      out.line(
          "A structure at 500 kb resolution has been generated. Expanding the beads for a high-resolution structure.");
    }
    // The coarse chain is only read from here on: the fine chain takes the
    // memory of its restraints (without new pages from the system).
    model->state.release_coarse();
    if (coarse_left.fetch_sub(1) == 1) restraints->release_coarse();
    if (fresh) {
      while (!model->grow_fine_chain()) {
      }
    } else {
      model->expand_list(res);
    }
    if (stop_requested()) return stop(false, fresh ? "the growth of the high-resolution chain" : "the expansion");
    auto add_levels = [&](const CoolingCounters& more) {
      if (report_fine) cooling.levels.insert(cooling.levels.end(), more.levels.begin(), more.levels.end());
    };
    if (counts) {
      // The fine chain follows its own counts with the same cooling and
      // contact distance: from the expanded fold at the fine-tuning
      // temperature in the cost's units (the fold is already near), or from a
      // fresh chain at -t, as a single-stage run.
      const CountAnnealing fine_plan =
          count_annealing(model->restraints->count_cost(ChainId::fine),
                          fresh ? settings.temperature : settings.fine_temperature, settings.d1, ChainId::fine);
      model->state.fine_link_limit = fine_plan.link_limit;
      model->state.temperature = fine_plan.start_temperature;
      out.line("Annealing the high-resolution structure on its counts.");
      add_levels(run_cooling(*model, fine_plan.cooling));
      if (stop_requested()) return stop(false, "the annealing of the high-resolution structure");
    }
    out.line("Fine-tuning started.");
    model->state.temperature = settings.fine_temperature;
    out.line("Temperature:" + real_text(model->state.temperature));
    const long long moves = static_cast<long long>(fine_count) * settings.times;
    if (moves > 0) fine_tune(*model, moves);
    if (stop_requested()) return stop(false, "the fine-tuning");
    if (fresh) {
      // The pair potential moves beads off their wish distances (about 0.007
      // of Sp3 on yeast at 10 kb); one level of the count cost at the
      // fine-tuning temperature, in its units, settles them on the counts
      // again.
      const CountCost& cost = model->restraints->count_cost(ChainId::fine);
      CountAnnealing settle = count_annealing(cost, settings.fine_temperature, settings.d1, ChainId::fine);
      settle.cooling.max_levels = 1;
      model->state.temperature = settle.start_temperature;
      model->state.current_cost = cost.total(model->state.fine_chain, fine_count);
      add_levels(run_cooling(*model, settle.cooling));
    }
    out.line("Fine-tuning is done. High-resolution structure has been successfully generated.");
    write_outputs(false, true);
    return job.keep_coordinates ? chain_coordinates(model->state.fine_chain, model->state.fine_chain.size)
                                : Coordinates{};
  });
  // A stopped run has written each model's structure of that moment; no summary.
  if (stop_requested()) return 128 + stop_signal();
  finish_ensemble(settings, std::move(models), genome, reporter);
  return 0;
}
