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
#include "base/memory.h"
#include "base/number_format.h"
#include "base/reporter.h"
#include "base/output_file.h"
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
  require_several_beads(coarse, kCoarseResolution, settings);
  Matrix contacts = dense_contact_matrix(coarse, settings.contacts_path);
  const int n = coarse.bead_count;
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
  const ContactData reported = settings.report_path.empty() || report_fine ? ContactData{0, {}} : coarse;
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

    out.line(
        "A structure at 500 kb resolution has been generated. Expanding the beads for a high-resolution structure.");
    // The coarse chain is only read from here on: the fine chain takes the
    // memory of its restraints (without new pages from the system).
    model->state.release_coarse();
    if (coarse_left.fetch_sub(1) == 1) restraints->release_coarse();
    model->expand_list(res);
    if (counts) {
      // The fine chain follows its own counts from the expanded fold: the same
      // cooling and contact distance, from the fine-tuning temperature in the
      // cost's units (the expanded fold is already near).
      const CountAnnealing fine_plan = count_annealing(model->restraints->count_cost(ChainId::fine),
                                                       settings.fine_temperature, settings.d1, ChainId::fine);
      model->state.fine_link_limit = fine_plan.link_limit;
      model->state.temperature = fine_plan.start_temperature;
      out.line("Annealing the high-resolution structure on its counts.");
      CoolingCounters fine_cooling = run_cooling(*model, fine_plan.cooling);
      if (report_fine) {
        cooling.levels.insert(cooling.levels.end(), fine_cooling.levels.begin(), fine_cooling.levels.end());
      }
    }
    out.line("Fine-tuning started.");
    model->state.temperature = settings.fine_temperature;
    out.line("Temperature:" + real_text(model->state.temperature));
    const long long moves = static_cast<long long>(fine_count) * settings.times;
    if (moves > 0) fine_tune(*model, moves);
    out.line("Fine-tuning is done. High-resolution structure has been successfully generated.");

    const std::string& path = job.settings.output_path;
    bool opened = false;
    if (!model->print_fine_structure(path, &opened)) {
      if (!opened) fail(kOutputOpenError);
      fail("Unable to write the output file " + path + " completely! Is the disk full?\n");
    }
    write_extra_outputs(job.settings, model->state.fine_chain, genome);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    if (report_fine) {
      // The count cost of the structure written (the fine-tuning moved it).
      if (counts) {
        reported_cost = model->restraints->count_cost(ChainId::fine).total(model->state.fine_chain, fine_count);
      }
      write_quality_report(job.settings, model->state.fine_chain, model->restraints->fine_contacts(),
                           RunRecord{reported_cost, cooling.levels, wall.count()}, out);
    } else {
      write_quality_report(job.settings, model->state.chain, reported,
                           RunRecord{reported_cost, cooling.levels, wall.count()}, out);
    }
    return job.keep_coordinates ? chain_coordinates(model->state.fine_chain, model->state.fine_chain.size)
                                : Coordinates{};
  });
  finish_ensemble(settings, std::move(models), genome, reporter);
  return 0;
}
