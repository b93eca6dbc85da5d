// What a run reads before its models (see run_inputs.h).
#include "run/run_inputs.h"

#include <vector>

#include "base/failure.h"
#include "base/memory.h"
#include "base/number_format.h"
#include "base/output_file.h"
#include "base/printable.h"
#include "base/run_size.h"
#include "refinement/first_fold.h"
#include "refinement/pdb_writer.h"
#include "restraints/contacts_reader.h"
#include "restraints/pair_weights.h"
#include "run/count_balancing.h"
#include "run/ensemble.h"
#include "run/extra_outputs.h"
#include "run/model_outputs.h"
#include "run/report_file.h"

namespace {

constexpr const char* kOutputOpenError = "Unable to open the output the cost file ";
constexpr double kBytesPerFineBead = 160.0;  // node, index, expansion state: a generous bound

// Ends the run when the contacts give a single bead: there is nothing to fold.
void require_several_beads(const ContactData& data, double resolution, const Settings& settings) {
  if (data.bead_count > 1) return;
  fail("File :< " + settings.contacts_path + " >gives a single bead at " + real_text(resolution) +
       " Mb resolution: there is nothing to fold\n");
}

// Ends the run when the chromosome chosen from a pairs or cooler file has no
// line or pixel joining two different bins at `resolution`: its chain would
// follow no contact. A plain contacts file (no chromosome) is folded as ever.
void require_contacts(const ContactData& data, double resolution, const Settings& settings) {
  if (data.any_pair || data.chrom.empty()) return;
  fail("File :< " + settings.contacts_path + " >gives no contact between two beads of " + data.chrom + " at " +
       real_text(resolution) + " Mb resolution: there is nothing to fold\n");
}

// The structure files are written only after all the work: find out now
// whether they can be.
void require_structures_writable(const Settings& settings) {
  for (int i = 0; i < settings.models; ++i) {
    if (!can_open_for_writing(model_outputs(settings, i + 1).structure)) fail(kOutputOpenError);
  }
}

void require_reports_writable(const Settings& settings) {
  if (settings.report_path.empty()) return;
  for (int i = 0; i < settings.models; ++i) require_report_writable(model_outputs(settings, i + 1).report);
}

// The coarse chain's 0/1 contact matrix (the square of its bead count):
// read by the pair potential, the restraint cost and the delta matrix. A
// count run anneals its coarse chain on the counts and reads it only for
// the delta matrix it was asked to write (-deltafile 1); else it is not built.
Matrix coarse_contact_matrix(const Settings& settings, const ContactData& data) {
  return writes_delta_matrix(settings) ? dense_contact_matrix(data, settings.contacts_path) : Matrix();
}

// A one-stage run: at -res, in the fine-structure layout below 0.5 Mb.
RunInputs read_one_stage(const Settings& settings, Reporter& reporter) {
  const double res = settings.resolution;
  const bool fine_layout = res < kCoarseResolution;
  ContactData data = read_contacts_once(settings.contacts_path,
                                        {ReadingRequest{res, true, stored_balance_request(settings)}}, settings.chrom,
                                        settings.bed_path)[0]
                         .take();
  require_several_beads(data, res, settings);
  require_contacts(data, res, settings);
  const bool genome = names_genome(settings.chrom);
  if (genome && data.chains.empty()) {
    fail("File :< " + settings.contacts_path + " >holds no chromosomes to fold together: -chrom " +
         printable(settings.chrom) + " reads a cooler file (.cool, .mcool, .scool), a .hic file or a 4DN pairs file\n");
  }
  if (genome && !settings.pdb_path.empty()) check_pdb_chain_count(data.chains.size(), settings.pdb_path);
  require_structures_writable(settings);
  balance_counts(settings, data, nullptr, reporter);
  require_reports_writable(settings);
  check_model_outputs(settings, data.bead_count);
  const int n = data.bead_count;
  // A genome's count cost reads its counted pairs alone: no dense matrix.
  if (fine_layout && n > kOneStageBeadLimit && !genome) {
    std::string message = "File :< " + settings.contacts_path + " >gives ";
    append_int(message, n);
    message += " beads at " + real_text(res) + " Mb resolution: -stages 1 folds at most ";
    append_int(message, kOneStageBeadLimit);
    fail(message + " beads (its dense matrices grow with the square of the bead count); leave out -stages 1\n");
  }
  record_run_size(n, res);
  RunInputs in;
  in.shape = RunShape{n, 0};
  in.contacts = coarse_contact_matrix(settings, data);
  in.target_line = "Target resolution: " + real_text(res) + " Mb. A structure with ";
  append_int(in.target_line, n);
  in.target_line += " beads will be generated.";
  if (genome) {
    in.target_line += " Chromosomes: ";
    append_int(in.target_line, static_cast<long long>(data.chains.size()));
    in.target_line += ", one chain each.";
  }
  in.generating_line = "Generating " + real_text(res * 1000) + " kb structure";
  in.genome = bead_genome(settings, data);
  // The contacts with their counts stay only for the count cost and the report.
  if (settings.counts == 1 || !settings.report_path.empty() || !settings.html_path.empty()) {
    in.coarse_counts = std::move(data);
  }
  return in;
}

// A two-stage run: at 500 kb and at -res. The fine restraints stay sparse:
// no bead-count-squared matrix is built for them.
RunInputs read_two_stage(const Settings& settings, Reporter& reporter) {
  const double res = settings.resolution;
  const bool counts = settings.counts == 1;
  // Both readings of the file in one pass; the fine pairs are kept only when
  // the pair potential can need them. Each reading fails in its turn.
  const std::string stored = stored_balance_request(settings);
  std::vector<ContactReading> readings = read_contacts_once(
      settings.contacts_path, {ReadingRequest{kCoarseResolution, true, stored},
                               ReadingRequest{res, counts || !settings.report_path.empty() || !settings.html_path.empty() ||
                                                   PairWeights::needs_pairs(settings.mu2, settings.theta1),
                                              stored}},
      settings.chrom, settings.bed_path);
  ContactData coarse = readings[0].take();
  if (coarse.bead_count <= 1) {
    // The user asked for -res, not for 500 kb: the message names both, and the way out.
    fail("File :< " + settings.contacts_path +
         " >gives a single bead at 0.5 Mb, the first stage of a two-stage run at " + real_text(res) +
         " Mb: there is nothing to fold there; -stages 1 folds at " + real_text(res) + " Mb in one stage\n");
  }
  RunInputs in;
  in.contacts = coarse_contact_matrix(settings, coarse);
  const int n = coarse.bead_count;
  record_run_size(n, kCoarseResolution);
  in.fine = readings[1].take();
  require_contacts(in.fine, res, settings);
  balance_counts(settings, in.fine, &coarse, reporter);
  readings.clear();
  const int fine_count = in.fine.bead_count;
  // Every model running at once has its own fine chain.
  if (!fits_in_memory(kBytesPerFineBead * fine_count * running_models(settings))) {
    std::string message = "File :< " + settings.contacts_path + " >gives ";
    append_int(message, fine_count);
    fail(message + " beads at " + real_text(res) + " Mb resolution: the high-resolution chain would not fit in memory\n");
  }
  require_structures_writable(settings);
  require_reports_writable(settings);
  check_model_outputs(settings, fine_count);
  in.shape = RunShape{n, fine_count};
  in.target_line = "Target resolution: " + real_text(res) + " Mb. A structure at 500 kb resolution with ";
  append_int(in.target_line, n);
  in.target_line += " beads will be generated first and then extended to ";
  append_int(in.target_line, fine_count);
  in.target_line += " beads.";
  in.generating_line = "Generating 500 kb structure.";
  // A run stopped in the coarse cooling reports its 500 kb chain too; the
  // count cost keeps the counts only until the coarse restraints are freed.
  if (!settings.report_path.empty() || !settings.html_path.empty()) in.reported = coarse;
  // The genome of the fine chain: the weights of its beads.
  in.genome = bead_genome(settings, coarse);
  if (counts) in.genome.weights = in.fine.weights;
  if (counts) in.coarse_counts = std::move(coarse);
  return in;
}

// A genome below 1 Mb: at 1 Mb and at -res in one pass, both without dense
// matrices; the coarse chains fold first and are expanded.
RunInputs read_genome_two_stage(const Settings& settings, Reporter& reporter) {
  const double res = settings.resolution;
  const std::string stored = stored_balance_request(settings);
  std::vector<ContactReading> readings = read_contacts_once(
      settings.contacts_path,
      {ReadingRequest{kGenomeCoarseResolution, true, stored}, ReadingRequest{res, true, stored},
       ReadingRequest{kGenomeFirstResolution, true, stored}},
      settings.chrom, settings.bed_path);
  ContactData coarse = readings[0].take();
  RunInputs in;
  in.fine = readings[1].take();
  in.first_counts = readings[2].take();
  if (!folds_first(in.first_counts)) in.first_counts = ContactData{0, {}};
  readings.clear();
  require_contacts(in.fine, res, settings);
  if (in.fine.chains.empty()) {
    fail("File :< " + settings.contacts_path + " >holds no chromosomes to fold together: -chrom " +
         printable(settings.chrom) + " reads a cooler file (.cool, .mcool, .scool), a .hic file or a 4DN pairs file\n");
  }
  if (!settings.pdb_path.empty()) check_pdb_chain_count(in.fine.chains.size(), settings.pdb_path);
  require_structures_writable(settings);
  std::vector<ContactData*> coarser = {&coarse};
  if (in.first_counts.bead_count > 0) coarser.push_back(&in.first_counts);
  balance_counts(settings, in.fine, coarser, kGenomeCoarseResolution, reporter);
  require_reports_writable(settings);
  const int n = coarse.bead_count, fine_count = in.fine.bead_count;
  record_run_size(n, kGenomeCoarseResolution);
  if (!fits_in_memory(kBytesPerFineBead * fine_count * running_models(settings))) {
    std::string message = "File :< " + settings.contacts_path + " >gives ";
    append_int(message, fine_count);
    fail(message + " beads at " + real_text(res) + " Mb resolution: the high-resolution chain would not fit in memory\n");
  }
  check_model_outputs(settings, fine_count);
  in.shape = RunShape{n, fine_count};
  in.target_line = "Target resolution: " + real_text(res) + " Mb. A structure at 1 Mb resolution with ";
  append_int(in.target_line, n);
  in.target_line += " beads will be generated first and then extended to ";
  append_int(in.target_line, fine_count);
  in.target_line += " beads. Chromosomes: ";
  append_int(in.target_line, static_cast<long long>(in.fine.chains.size()));
  in.target_line += ", one chain each.";
  in.generating_line = "Generating 1 Mb structure.";
  in.genome = bead_genome(settings, in.fine);
  in.coarse_chains = coarse.chains;
  if (!settings.report_path.empty() || !settings.html_path.empty()) in.reported = coarse;
  in.coarse_counts = std::move(coarse);
  return in;
}

}  // namespace

RunInputs read_run_inputs(const Settings& settings, Reporter& reporter) {
  if (expands_genome(settings)) return read_genome_two_stage(settings, reporter);
  return expands(settings) ? read_two_stage(settings, reporter) : read_one_stage(settings, reporter);
}
