// The steps both run pipelines share (see pipelines.h).
#include <string>

#include "restraints/delta_matrix_file.h"
#include "run/cooling.h"
#include "base/failure.h"
#include "base/interrupt.h"
#include "base/number_format.h"
#include "base/output.h"
#include "run/pipelines.h"
#include "run/simulation.h"

void require_several_beads(const ContactData& data, double resolution, const Settings& settings) {
  if (data.bead_count > 1) return;
  fail("File :< " + settings.contacts_path + " >gives a single bead at " + real_text(resolution) +
       " Mb resolution: there is nothing to fold\n");
}

std::unique_ptr<Simulation> build_and_anneal(const Settings& settings, Matrix contacts, Matrix delta,
                                             int fine_bead_count, ContactData fine_contacts) {
  const int n = static_cast<int>(contacts.size());
  const int lattice_edge = 5 * n;
  write_delta_matrix_file(delta);
  const std::uint64_t seed =
      settings.seed ? static_cast<std::uint64_t>(static_cast<std::int64_t>(*settings.seed)) : time_of_day_seed();
  auto model = std::make_unique<Simulation>(
      lattice_edge, n, kMinDistance, kMaxDistance, std::move(contacts), settings.temperature, std::move(delta),
      settings.rho, settings.theta1, settings.mu1, settings.tau, settings.beta, settings.delta0, settings.phi,
      settings.d1, fine_bead_count, std::move(fine_contacts), settings.mu2, settings.expansion_index, seed);
  print_line("Initialization of the 3D structure started.");
  while (!model->rand_initialize()) {
  }
  print_line("Cooling started.");
  run_cooling(*model, settings.cost);
  return model;
}

int report_stop(const std::string& stage, const std::string& path) {
  print_line(std::string("Stopped by ") + stop_signal_name() + " during " + stage +
             ": the structure of that moment has been written to " + path);
  return 128 + stop_signal();
}
