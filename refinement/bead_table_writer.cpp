// The bead table writer (see bead_table_writer.h).
#include "refinement/bead_table_writer.h"

#include <cmath>

#include "base/number_format.h"
#include "base/printable.h"

void write_bead_table(const Double_list& chain, const BeadGenome& genome, TextSink& file) {
  std::string& out = file.buffer();
  // The weight column, where the genome has the weights of this chain's beads.
  const bool weighted = static_cast<std::size_t>(chain.size) == genome.weights.size();
  out += weighted ? "chrom\tstart\tend\tx\ty\tz\tweight\n" : "chrom\tstart\tend\tx\ty\tz\n";
  // A name read from a file with a tab or a line end in it keeps its one
  // column: control characters are written as escapes.
  const std::string chrom = printable(genome.chrom);
  for (int i = 0; i < chain.size; ++i) {
    const node& bead = chain.at(i);
    out += genome.chains.empty() ? chrom : printable(genome.chrom_of(i + 1));
    out += '\t';
    append_int(out, genome.start(i + 1));
    out += '\t';
    append_int(out, genome.end(i + 1));
    for (double v : {bead.x, bead.y, bead.z}) {
      out += '\t';
      append_real(out, v);
    }
    if (weighted) {
      const double w = genome.weights[static_cast<std::size_t>(i)];
      out += '\t';
      if (std::isnan(w)) out += "NaN";
      else append_real(out, w);
    }
    out += '\n';
    file.flush_if_large();
  }
}
