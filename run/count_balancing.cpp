// The balancing of a count run (see count_balancing.h).
#include "run/count_balancing.h"

#include "base/failure.h"
#include "base/number_format.h"
#include "restraints/balancing.h"
#include "restraints/visibility_fit.h"

namespace {

void unbalance(ContactData& data) {
  data.weights = {};
  data.balanced = {};
  data.balance = {};
}

std::string of_beads(const ContactData& data) {
  std::string text;
  append_int(text, masked_beads(data));
  text += " of ";
  append_int(text, data.bead_count);
  return text;
}

std::string of_beads_total(const ContactData& data) {
  std::string text = "this one has ";
  append_int(text, data.bead_count);
  return text;
}

std::string kb(double resolution) { return real_text(resolution * 1000) + " kb"; }

}  // namespace

std::string stored_balance_request(const Settings& settings) {
  if (settings.counts != 1) return {};
  return balance_method(settings.balance.value_or("weights"))->stored;
}

void balance_counts(const Settings& settings, ContactData& target, ContactData* coarse, Reporter& reporter) {
  balance_counts(settings, target, coarse == nullptr ? std::vector<ContactData*>{} : std::vector<ContactData*>{coarse},
                 0.5, reporter);
}

void balance_counts(const Settings& settings, ContactData& target, std::vector<ContactData*> coarser,
                    double coarse_resolution, Reporter& reporter) {
  if (settings.counts != 1) return;
  ContactData* coarse = coarser.empty() ? nullptr : coarser.front();
  const std::string given = settings.balance.value_or("");
  if (given == "none") {
    unbalance(target);
    for (ContactData* c : coarser) unbalance(*c);
    return;
  }
  // The default's way out on sparse contacts: the raw counts, in one line.
  auto raw_counts = [&](const std::string& why, const std::string& method) {
    unbalance(target);
    for (ContactData* c : coarser) unbalance(*c);
    reporter.line("Balancing: none: " + why + " (sparse contacts), so the raw counts are used; -balance " + method +
                  " forces it");
  };
  IceSettings ice;
  // The default uses no weights that mask too many beads: it need not find them.
  if (given.empty()) ice.max_masked_share = kMaxMaskedShare;
  std::string note;  // how the balancing went, when it has more to say than its name
  const BalanceMethod* method = balance_method(given);
  if (given == "weights" || (given.empty() && target.is_balanced())) {
    if (!target.is_balanced())
      fail("File :< " + settings.contacts_path +
           " >stores no weight column to balance its counts by: -balance weights needs a balanced cooler file "
           "(cooler balance); -balance ice balances them here\n");
  } else if (method != nullptr && *method->stored != '\0') {
    // A .hic file's normalization vector, read with the contacts.
    if (!target.is_balanced())
      fail("File :< " + settings.contacts_path + " >stores no " + given + " normalization vector of " +
           (target.chrom.empty()    ? std::string("its contacts")
            : target.chains.empty() ? target.chrom
                                    : "each chromosome of -chrom " + target.chrom) +
           " at " + kb(settings.resolution) +
           " (or a resolution that divides it): -balance " + given +
           " needs a .hic file that holds one; -balance ice balances them here\n");
  } else if (given == "fit") {
    if (!target.chains.empty())
      fail("-balance fit fits one chromosome at a time; -chrom " + target.chrom +
           " names a genome: -balance ice or weights balances it\n");
    if (target.bead_count > kMostVisibilityFitBeads)
      fail("-balance fit fits chromosomes of at most " + std::to_string(kMostVisibilityFitBeads) + " beads; " +
           of_beads_total(target) + " at " + kb(settings.resolution) + ": a coarser -res, or -balance ice\n");
    VisibilityFitSettings fit;
    if (settings.alpha > 0.0) fit.exponent = 1.0 / settings.alpha;
    fit_visibility(target, fit);
    for (ContactData* c : coarser) fit_visibility(*c, fit);
  } else {
    const IceOutcome outcome = ice_balance(target, ice);
    std::string masked;
    append_int(masked, outcome.masked);
    if (outcome.gave_up)
      return raw_counts("ice would mask " + masked + " of " + std::to_string(target.bead_count) + " beads", "ice");
    if (!outcome.converged) {
      note = " (not converged in " + std::to_string(ice.max_rounds) + " rounds)";
      if (given.empty())
        return raw_counts("iterative correction of these counts does not converge in " +
                              std::to_string(ice.max_rounds) + " rounds",
                          "ice");
    }
    for (ContactData* c : coarser) ice_balance(*c, IceSettings{});
  }
  const int masked = masked_beads(target);
  if (given.empty() && masked > kMaxMaskedShare * target.bead_count)
    return raw_counts(target.balance + " would mask " + of_beads(target) + " beads", target.balance);
  if (masked == target.bead_count)
    fail("File :< " + settings.contacts_path + " >leaves no bead with a weight under -balance " + target.balance +
         " at " + real_text(settings.resolution) + " Mb resolution: there is nothing to fold\n");
  std::string line = "Balancing: " + target.balance + note + "; masked beads (no weight, chain links only): " +
                     of_beads(target);
  if (coarse != nullptr) {
    line += " at " + kb(settings.resolution) + ", ";
    line += coarse->is_balanced() ? of_beads(*coarse) + " at " + kb(coarse_resolution)
                                  : "the " + kb(coarse_resolution) + " counts raw (no weights stored)";
  }
  reporter.line(line);
}
