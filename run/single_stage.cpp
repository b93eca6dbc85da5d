// The single-stage run, for -res of 0.5 Mb or more (see pipelines.h).
#include <chrono>
#include <string>
#include <vector>

#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "base/number_format.h"
#include "base/reporter.h"
#include "refinement/simulation.h"
#include "run/ensemble.h"
#include "run/extra_outputs.h"
#include "run/pipelines.h"

int run_single_stage(const Settings& settings, Reporter& reporter) {
  const auto started = std::chrono::steady_clock::now();
  const double res = settings.resolution;
  ContactData data = read_contacts(res, settings.contacts_path, settings.chrom);
  require_several_beads(data, res, settings);
  require_contacts(data, res, settings);
  for (int k = 1; k <= settings.models; ++k) require_report_writable(model_outputs(settings, k));
  check_model_outputs(settings, data.bead_count);
  Matrix contacts = dense_contact_matrix(data, settings.contacts_path);
  const int n = data.bead_count;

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
    model->print_list_to_file(job.settings.output_path.c_str());
    write_extra_outputs(job.settings, model->state.chain, genome);
    job.reporter.line(done);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    write_quality_report(job.settings, model->state.chain, model->restraints->coarse_contacts(),
                         RunRecord{model->state.current_cost, cooling.levels, wall.count()}, job.reporter);
    return job.keep_coordinates ? chain_coordinates(model->state.chain, model->bead_count) : Coordinates{};
  });
  finish_ensemble(settings, std::move(models), genome, reporter);
  return 0;
}
