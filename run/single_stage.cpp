// The single-stage run, for -res of 0.5 Mb or more (see pipelines.h).
#include <chrono>
#include <string>

#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "base/number_format.h"
#include "base/reporter.h"
#include "refinement/simulation.h"
#include "run/extra_outputs.h"
#include "run/pipelines.h"

int run_single_stage(const Settings& settings, Reporter& reporter) {
  const auto started = std::chrono::steady_clock::now();
  const double res = settings.resolution;
  ContactData data = read_contacts(res, settings.contacts_path, settings.chrom);
  require_several_beads(data, res, settings);
  check_extra_outputs(settings, data.bead_count);
  const BeadGenome genome = bead_genome(settings, data);
  require_report_writable(settings);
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
  CoolingCounters cooling;
  auto model = build_and_anneal(settings,
                                build_restraints(settings, std::move(contacts), std::move(delta), 0, ContactData{0, {}},
                                                 keep_counts ? std::move(data) : ContactData{0, {}}),
                                reporter, &cooling);
  model->print_list_to_file(settings.output_path.c_str());
  write_extra_outputs(settings, model->state.chain, genome);
  reporter.line(real_text(res * 1000) + " kb structure has been generated");
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  write_quality_report(settings, model->state.chain, model->restraints->coarse_contacts(),
                       RunRecord{model->state.current_cost, cooling.levels, wall.count()}, reporter);
  return 0;
}
