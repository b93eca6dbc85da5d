// The single-stage run, for -res of 0.5 Mb or more, or any -res with
// -stages 1 (see pipelines.h). Below 0.5 Mb it writes the fine-structure
// layout of two-stage runs, and refuses bead counts whose dense matrices
// would be too large.
#include <chrono>
#include <string>
#include <vector>

#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "base/failure.h"
#include "base/first_failure.h"
#include "base/interrupt.h"
#include "base/number_format.h"
#include "base/output_file.h"
#include "base/reporter.h"
#include "base/run_size.h"
#include "refinement/simulation.h"
#include "run/ensemble.h"
#include "run/extra_outputs.h"
#include "run/pipelines.h"

namespace {

constexpr const char* kOutputOpenError = "Unable to open the output the cost file ";

}  // namespace

int run_single_stage(const Settings& settings, Reporter& reporter) {
  const auto started = std::chrono::steady_clock::now();
  const double res = settings.resolution;
  const bool fine_layout = res < kCoarseResolution;
  ContactData data = read_contacts(res, settings.contacts_path, settings.chrom);
  require_several_beads(data, res, settings);
  require_contacts(data, res, settings);
  for (int k = 1; k <= settings.models; ++k) require_report_writable(model_outputs(settings, k));
  check_model_outputs(settings, data.bead_count);
  const int n = data.bead_count;
  if (fine_layout && n > kOneStageBeadLimit) {
    std::string message = "File :< " + settings.contacts_path + " >gives ";
    append_int(message, n);
    message += " beads at " + real_text(res) + " Mb resolution: -stages 1 folds at most ";
    append_int(message, kOneStageBeadLimit);
    fail(message + " beads (its dense matrices grow with the square of the bead count); leave out -stages 1\n");
  }
  record_run_size(n, res);
  Matrix contacts = dense_contact_matrix(data, settings.contacts_path);
  // As in a two-stage run, the fine-structure file must be writable before the work.
  if (fine_layout && !can_open_for_writing(settings.output_path)) fail(kOutputOpenError);

  std::string line = "Target resolution: " + real_text(res) + " Mb. A structure with ";
  append_int(line, n);
  reporter.line(line + " beads will be generated.");
  reporter.line("Reading Hi-C data and generating the delta matrix.");
  Matrix delta = calculate_t1(n, contacts, settings.mu2);
  reporter.line("Generating " + real_text(res * 1000) + " kb structure");

  write_delta_matrix_file(delta);
  // The contacts with their counts stay only for the count cost and the report.
  const bool keep_counts = settings.counts == 1 || !settings.report_path.empty();
  const BeadGenome genome = bead_genome(settings, data);
  const std::shared_ptr<Restraints> restraints =
      build_restraints(settings, std::move(contacts), std::move(delta), 0, ContactData{0, {}},
                       keep_counts ? std::move(data) : ContactData{0, {}});
  const std::string done = real_text(res * 1000) + " kb structure has been generated";
  std::vector<Coordinates> models = run_models(settings, reporter, [&](const ModelJob& job) {
    CoolingCounters cooling;
    auto model = build_and_anneal(settings, restraints, job.seed, job.reporter, &cooling);
    const std::string& path = job.settings.output_path;
    bool screen = false;
    // Every output is written, none dropped because another failed; the
    // first failure ends the run once they all are.
    FirstFailure outputs;
    outputs.attempt([&] {
      if (fine_layout) {
        bool opened = false;
        if (!model->print_chain_in_fine_layout(path, &opened)) {
          if (!opened) fail(kOutputOpenError);
          fail("Unable to write the output file " + path + " completely! Is the disk full?\n");
        }
      } else {
        // A stopped run names where its coordinates went (a file that cannot
        // be opened sends them to the screen).
        if (stop_requested() && !can_open_for_writing(path)) screen = true;
        model->print_list_to_file(path.c_str());
      }
    });
    outputs.attempt([&] { write_extra_outputs(job.settings, model->state.chain, genome); });
    auto report = [&](bool announce) {
      const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
      write_quality_report(job.settings, model->state.chain, model->restraints->coarse_contacts(),
                           RunRecord{model->state.current_cost, cooling.levels, wall.count()}, job.reporter, announce);
    };
    if (stop_requested() || outputs.failed()) {
      // The report of that moment, too, without a line of its own.
      outputs.attempt([&] { report(false); });
      outputs.raise();
      report_stop(job.reporter, "the cooling", screen ? "the screen" : path);
      return Coordinates{};
    }
    job.reporter.line(done);
    report(true);
    return job.keep_coordinates ? chain_coordinates(model->state.chain, model->bead_count) : Coordinates{};
  });
  // A stopped run has written each model's structure of that moment; no summary.
  if (stop_requested()) return 128 + stop_signal();
  finish_ensemble(settings, std::move(models), genome, reporter);
  return 0;
}
