// The extra outputs of a run (see extra_outputs.h).
#include "run/extra_outputs.h"

#include <cmath>
#include <string>

#include "base/failure.h"
#include "base/first_failure.h"
#include "base/output_file.h"
#include "refinement/bead_table_writer.h"
#include "refinement/mmcif_writer.h"
#include "refinement/page_scripts.h"
#include "refinement/pdb_writer.h"

namespace {

[[noreturn]] void fail_to_open(const std::string& path) { fail("Unable to open the output file " + path + "\n"); }

// Opens `path`, lets `write` fill it and finishes it, failing on any error.
template <class Write>
void write_file(const std::string& path, Write write) {
  OutputFile file;
  if (!file.open(path)) fail_to_open(path);
  write(file);
  if (!file.finish()) fail_unfinished(path);
}

}  // namespace

BeadGenome bead_genome(const Settings& settings, const ContactData& contacts) {
  BeadGenome genome;
  if (!settings.chrom.empty()) genome.chrom = settings.chrom;
  else if (!contacts.chrom.empty()) genome.chrom = contacts.chrom;
  genome.bin_size = std::llround(settings.resolution * 1000000.0);
  genome.chrom_size = contacts.chrom_size;
  if (settings.counts == 1) genome.weights = contacts.weights;
  genome.chains = contacts.chains;
  return genome;
}

void check_extra_outputs(const ModelOutputs& outputs, std::int64_t bead_count) {
  if (!outputs.pdb.empty()) check_pdb_bead_count(bead_count, outputs.pdb);
  if (!outputs.html.empty() && viewer_library_script().empty()) {
    fail("The -html page needs 3Dmol.js, which this build of chromanneal does not hold: run "
         "scripts/install-deps.sh, then build again\n");
  }
  for (const std::string* path : {&outputs.pdb, &outputs.cif, &outputs.table, &outputs.html}) {
    if (!path->empty() && !can_open_for_writing(*path)) fail_to_open(*path);
  }
}

void write_extra_outputs(const ModelOutputs& outputs, const Double_list& chain, const BeadGenome& genome) {
  const Double_list* const models[] = {&chain};
  write_extra_outputs(outputs, models, genome);
}

void write_extra_outputs(const ModelOutputs& outputs, ModelList models, const BeadGenome& genome) {
  if (models.empty()) return;
  FirstFailure failures;
  if (!outputs.pdb.empty()) {
    failures.attempt([&] {
      check_pdb_fits(models, outputs.pdb);
      write_file(outputs.pdb, [&](OutputFile& file) { write_pdb(models, genome, file); });
    });
  }
  if (!outputs.cif.empty()) {
    failures.attempt(
        [&] { write_file(outputs.cif, [&](OutputFile& file) { write_mmcif(models, genome, file); }); });
  }
  if (!outputs.table.empty()) {
    failures.attempt([&] {
      write_file(outputs.table, [&](OutputFile& file) { write_bead_table(*models.front(), genome, file); });
    });
  }
  failures.raise();
}

void write_html_output(const ModelOutputs& outputs, const PageContents& page) {
  if (outputs.html.empty() || page.models.empty()) return;
  write_file(outputs.html, [&](OutputFile& file) { write_html_page(page, file); });
}
