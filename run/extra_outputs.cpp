// The extra outputs of a run (see extra_outputs.h).
#include "run/extra_outputs.h"

#include <cmath>
#include <string>

#include "base/failure.h"
#include "base/first_failure.h"
#include "base/output_file.h"
#include "refinement/bead_table_writer.h"
#include "refinement/mmcif_writer.h"
#include "refinement/pdb_writer.h"

namespace {

[[noreturn]] void fail_to_open(const std::string& path) { fail("Unable to open the output file " + path + "\n"); }

// Opens `path`, lets `write` fill it and finishes it, failing on any error.
template <class Write>
void write_file(const std::string& path, Write write) {
  OutputFile file;
  if (!file.open(path)) fail_to_open(path);
  write(file);
  if (!file.finish()) fail("Unable to write the output file " + path + " completely! Is the disk full?\n");
}

}  // namespace

BeadGenome bead_genome(const Settings& settings, const ContactData& contacts) {
  BeadGenome genome;
  if (!settings.chrom.empty()) genome.chrom = settings.chrom;
  else if (!contacts.chrom.empty()) genome.chrom = contacts.chrom;
  genome.bin_size = std::llround(settings.resolution * 1000000.0);
  genome.chrom_size = contacts.chrom_size;
  return genome;
}

void check_extra_outputs(const Settings& settings, std::int64_t bead_count) {
  if (!settings.pdb_path.empty()) check_pdb_bead_count(bead_count, settings.pdb_path);
  for (const std::string* path : {&settings.pdb_path, &settings.cif_path, &settings.table_path}) {
    if (!path->empty() && !can_open_for_writing(*path)) fail_to_open(*path);
  }
}

void write_extra_outputs(const Settings& settings, const Double_list& chain, const BeadGenome& genome) {
  const Double_list* const models[] = {&chain};
  write_extra_outputs(settings, models, genome);
}

void write_extra_outputs(const Settings& settings, ModelList models, const BeadGenome& genome) {
  if (models.empty()) return;
  FirstFailure outputs;
  if (!settings.pdb_path.empty()) {
    outputs.attempt([&] {
      check_pdb_fits(models, settings.pdb_path);
      write_file(settings.pdb_path, [&](OutputFile& file) { write_pdb(models, genome, file); });
    });
  }
  if (!settings.cif_path.empty()) {
    outputs.attempt(
        [&] { write_file(settings.cif_path, [&](OutputFile& file) { write_mmcif(models, genome, file); }); });
  }
  if (!settings.table_path.empty()) {
    outputs.attempt([&] {
      write_file(settings.table_path, [&](OutputFile& file) { write_bead_table(*models.front(), genome, file); });
    });
  }
  outputs.raise();
}
