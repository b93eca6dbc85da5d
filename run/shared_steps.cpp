// The steps both run pipelines share (see pipelines.h).
#include <string>

#include "base/failure.h"
#include "base/interrupt.h"
#include "base/number_format.h"
#include "base/output_file.h"
#include "refinement/cooling.h"
#include "refinement/count_annealing.h"
#include "refinement/simulation.h"
#include "restraints/balancing.h"
#include "run/pipelines.h"

// A count of 2 is the least that passes.
void require_several_beads(const ContactData& data, double resolution, const Settings& settings) {
  if (data.bead_count > 1) return;
  fail("File :< " + settings.contacts_path + " >gives a single bead at " + real_text(resolution) +
       " Mb resolution: there is nothing to fold\n");
}

void require_contacts(const ContactData& data, double resolution, const Settings& settings) {
  // An empty chrom marks a plain contacts file, which passes even when no pair joins two beads.
  if (data.any_pair || data.chrom.empty()) return;
  fail("File :< " + settings.contacts_path + " >gives no contact between two beads of " + data.chrom + " at " +
       real_text(resolution) + " Mb resolution: there is nothing to fold\n");
}

// The matrices and contacts are taken by value and moved on, so a caller that moves its own in
// avoids copying the large dense matrices. A one-stage run passes a fine bead count of 0 and empty
// fine contacts.
std::shared_ptr<Restraints> build_restraints(const Settings& settings, Matrix contacts, Matrix delta,
                                             int fine_bead_count, ContactData fine_contacts,
                                             ContactData coarse_contacts) {
  // The size is read before the call below, because the matrix is moved from there and the order
  // in which arguments are evaluated is not fixed.
  const int n = static_cast<int>(contacts.size());
  return std::make_shared<Restraints>(n, std::move(contacts), std::move(delta), fine_bead_count,
                                      std::move(fine_contacts), settings.mu2, settings.cost_settings(),
                                      std::move(coarse_contacts));
}

// The model comes back whether the cooling ran to its end or a signal stopped it, so the caller
// has to ask stop_requested() before it treats the structure as finished.
std::unique_ptr<Simulation> build_and_anneal(const Settings& settings, std::shared_ptr<Restraints> restraints,
                                             std::uint64_t seed, Reporter& reporter, CoolingCounters* cooling) {
  ModelSettings model_settings = settings.model_settings(restraints->bead_count());
  CoolingPlan plan;
  plan.kind = cost_kind_of_option(settings.cost);
  plan.print_cost = settings.cost == 1;
  // The count cost's plan replaces the whole cooling plan, so the kind and the cost printing
  // chosen by -cost have no effect with -counts 1. The start temperature and link limit are
  // derived from -t and -d1 and then take their place in the model settings.
  if (settings.counts == 1) {
    const CountAnnealing count_plan =
        count_annealing(restraints->count_cost(ChainId::coarse), settings.temperature, settings.d1);
    model_settings.temperature = count_plan.start_temperature;
    model_settings.d1 = count_plan.link_limit;
    plan = count_plan.cooling;
  }
  // The pointer is given away here, so everything that reads the restraints, such as the bead
  // count and the count cost, must come before this line. Callers that passed a copy still share
  // the same restraints with their other models.
  auto model = std::make_unique<Simulation>(std::move(restraints), model_settings, seed, reporter);
  reporter.line("Initialization of the 3D structure started.");
  // The body is empty because the call does the work: it returns false for a failed attempt and is
  // simply made again.
  while (!model->rand_initialize()) {
  }
  // From here a signal stops the run after its current move, with the
  // structure of that moment written.
  defer_interrupts();
  reporter.line("Cooling started.");
  CoolingCounters counters = run_cooling(*model, plan);
  if (cooling != nullptr) *cooling = std::move(counters);
  return model;
}

// The one-stage run ignores this status inside its model jobs and works it out again once all
// models have ended.
int report_stop(Reporter& reporter, const std::string& stage, const std::string& path) {
  reporter.line(std::string("Stopped by ") + stop_signal_name() + " during " + stage +
                ": the structure of that moment has been written to " + path);
  return 128 + stop_signal();
}

// `count` must not be negative, since the cast would turn it into a huge size, nor exceed the
// beads in the chain. Beads are read from index 0.
Coordinates chain_coordinates(const Double_list& chain, int count) {
  Coordinates out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const node& bead = chain.at(i);
    out[static_cast<std::size_t>(i)] = {bead.x, bead.y, bead.z};
  }
  return out;
}

namespace {

// One text serves both the check before the work and the opening after it, so the user sees the
// same message either way.
std::string report_open_error(const Settings& settings) {
  return "Unable to open the report file " + settings.report_path + "\n";
}

}  // namespace

void require_report_writable(const Settings& settings) {
  if (!settings.report_path.empty() && !can_open_for_writing(settings.report_path)) fail(report_open_error(settings));
}

void write_quality_report(const Settings& settings, const Double_list& chain, const ContactData& contacts,
                          const RunRecord& run, Reporter& reporter, bool announce) {
  if (settings.report_path.empty()) return;
  RunRecord record = run;
  if (settings.counts == 1) {
    record.balance = contacts.is_balanced() ? contacts.balance : "none";
    record.masked_beads = masked_beads(contacts);
  }
  const std::string text = quality_report_json(quality_figures(chain, contacts), record);
  OutputFile file;
  if (!file.open(settings.report_path)) fail(report_open_error(settings));
  file.buffer() += text;
  if (!file.finish()) fail("Unable to write the report file " + settings.report_path + " completely! Is the disk full?\n");
  if (announce) reporter.line("Quality report written to " + settings.report_path);
}
