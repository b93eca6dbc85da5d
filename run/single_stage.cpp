// The single-stage run, for -res of 0.5 Mb or more (see pipelines.h).
#include <string>

#include "restraints/delta_matrix.h"
#include "restraints/delta_matrix_file.h"
#include "base/number_format.h"
#include "base/output.h"
#include "refinement/simulation.h"
#include "run/pipelines.h"

int run_single_stage(const Settings& settings) {
  const double res = settings.resolution;
  ContactData data = read_contacts(res, settings.contacts_path);
  require_several_beads(data, res, settings);
  Matrix contacts = dense_contact_matrix(data, settings.contacts_path);
  const int n = data.bead_count;

  std::string line = "Target resolution: " + real_text(res) + " Mb. A structure with ";
  append_int(line, n);
  print_line(line + " beads will be generated.");
  print_line("Reading Hi-C data and generating the delta matrix.");
  Matrix delta = calculate_t1(n, contacts, settings.mu2);
  print_line("Generating " + real_text(res * 1000) + " kb structure");

  write_delta_matrix_file(delta);
  auto model =
      build_and_anneal(settings, build_restraints(settings, std::move(contacts), std::move(delta), 0, ContactData{0, {}}));
  model->print_list_to_file(settings.output_path.c_str());
  print_line(real_text(res * 1000) + " kb structure has been generated");
  return 0;
}
