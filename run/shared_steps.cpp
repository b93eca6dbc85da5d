// The steps both run pipelines share (see pipelines.h).
#include <string>

#include "refinement/cooling.h"
#include "base/failure.h"
#include "base/number_format.h"
#include "run/pipelines.h"
#include "refinement/simulation.h"

void require_several_beads(const ContactData& data, double resolution, const Settings& settings) {
  if (data.bead_count > 1) return;
  fail("File :< " + settings.contacts_path + " >gives a single bead at " + real_text(resolution) +
       " Mb resolution: there is nothing to fold\n");
}

std::shared_ptr<Restraints> build_restraints(const Settings& settings, Matrix contacts, Matrix delta,
                                             int fine_bead_count, ContactData fine_contacts) {
  const int n = static_cast<int>(contacts.size());
  return std::make_shared<Restraints>(n, std::move(contacts), std::move(delta), fine_bead_count,
                                      std::move(fine_contacts), settings.mu2, settings.cost_settings());
}

std::unique_ptr<Simulation> build_and_anneal(const Settings& settings, std::shared_ptr<Restraints> restraints,
                                             std::uint64_t seed, Reporter& reporter) {
  const ModelSettings model_settings = settings.model_settings(restraints->bead_count());
  auto model = std::make_unique<Simulation>(std::move(restraints), model_settings, seed, reporter);
  reporter.line("Initialization of the 3D structure started.");
  while (!model->rand_initialize()) {
  }
  reporter.line("Cooling started.");
  run_cooling(*model, settings.cost);
  return model;
}

Coordinates chain_coordinates(const Double_list& chain, int count) {
  Coordinates out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const node& bead = chain.at(i);
    out[static_cast<std::size_t>(i)] = {bead.x, bead.y, bead.z};
  }
  return out;
}
