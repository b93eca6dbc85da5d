// The bead table writer (see bead_table_writer.h).
#include "refinement/bead_table_writer.h"

#include "base/number_format.h"

// Appends each bead's row straight to the sink's buffer and offers a flush after each, so text is
// handed over in whole lines; beads count from 0 here but from 1 in BeadGenome, hence i + 1.
void write_bead_table(const Double_list& chain, const BeadGenome& genome, TextSink& file) {
  std::string& out = file.buffer();
  out += "chrom\tstart\tend\tx\ty\tz\n";
  for (int i = 0; i < chain.size; ++i) {
    const node& bead = chain.at(i);
    out += genome.chrom;
    out += '\t';
    append_int(out, genome.start(i + 1));
    out += '\t';
    append_int(out, genome.end(i + 1));
    for (double v : {bead.x, bead.y, bead.z}) {
      out += '\t';
      append_real(out, v);
    }
    out += '\n';
    file.flush_if_large();
  }
}
