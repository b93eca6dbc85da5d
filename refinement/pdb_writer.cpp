// The PDB writer (see pdb_writer.h).
#include "refinement/pdb_writer.h"

#include <cstdio>
#include <cstdlib>

#include "base/failure.h"
#include "base/number_format.h"

namespace {

constexpr std::size_t kCoordinateField = 8;  // %8.3f
constexpr int kDecimalResidues = 9999;       // the residue number field has 4 characters

// The value the structure file holds for `v`: its text read back.
double as_written(double v) {
  char text[kRealTextMax];
  text[format_real(v, text)] = '\0';
  return std::strtod(text, nullptr);
}

// `v` as PDB's %8.3f; the length of the text (more than 8 when it does not fit).
int coordinate_text(double v, char* out, std::size_t size) {
  return std::snprintf(out, size, "%8.3f", as_written(v));
}

// The 4-character residue number of bead `k`: decimal up to 9999, then
// hybrid-36 (upper-case base 36 counted from A000 = 10000).
void append_residue_number(std::string& out, int k) {
  char text[16];
  if (k <= kDecimalResidues) {
    std::snprintf(text, sizeof text, "%4d", k);
    out += text;
    return;
  }
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  long value = (k - kDecimalResidues - 1) + 10L * 36 * 36 * 36;
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value % 36];
    value /= 36;
  }
  out.append(text, 4);
}

void append_remark(std::string& out, const std::string& text) {
  out += "REMARK  99 ";
  out += text;
  out += '\n';
}

void append_atom(std::string& out, int serial, const node& bead) {
  char text[96];
  std::snprintf(text, sizeof text, "ATOM  %5d  CA  BEA A", serial);
  out += text;
  append_residue_number(out, serial);
  out += "    ";
  for (double v : {bead.x, bead.y, bead.z}) {
    coordinate_text(v, text, sizeof text);
    out += text;
  }
  out += "  1.00  0.00           C  \n";
}

void append_conect(std::string& out, int serial, int bead_count) {
  char text[32];
  std::snprintf(text, sizeof text, "CONECT%5d", serial);
  out += text;
  if (serial > 1) {
    std::snprintf(text, sizeof text, "%5d", serial - 1);
    out += text;
  }
  if (serial < bead_count) {
    std::snprintf(text, sizeof text, "%5d", serial + 1);
    out += text;
  }
  out += '\n';
}

}  // namespace

void check_pdb_bead_count(std::int64_t bead_count, const std::string& path) {
  if (bead_count <= kPdbMostBeads) return;
  std::string message = "The PDB file " + path + " cannot number ";
  append_int(message, bead_count);
  message += " beads (at most ";
  append_int(message, kPdbMostBeads);
  fail(message + "): write mmCIF with -cif instead\n");
}

void check_pdb_fits(ModelList models, const std::string& path) {
  if (models.empty()) return;
  check_pdb_bead_count(models.front()->size, path);
  char text[kRealTextMax + 16];
  for (const Double_list* chain : models) {
    for (int i = 0; i < chain->size; ++i) {
      const node& bead = chain->at(i);
      for (double v : {bead.x, bead.y, bead.z}) {
        const int length = coordinate_text(v, text, sizeof text);
        if (length >= 0 && static_cast<std::size_t>(length) <= kCoordinateField) continue;
        std::string message = "The PDB file " + path + " cannot hold the coordinate " + real_text(v) + " of bead ";
        append_int(message, i + 1);
        fail(message + " (its fields hold -999.999 to 9999.999): write mmCIF with -cif instead\n");
      }
    }
  }
}

void write_pdb(ModelList models, const BeadGenome& genome, TextSink& file) {
  std::string& out = file.buffer();
  append_remark(out, "chromanneal bead chain: one atom per bead in chain order,");
  append_remark(out, "residue number = bead number; bead k covers (k-1)*bin to k*bin bp");
  append_remark(out, "chromosome " + genome.chrom);
  std::string line = "bin size ";
  append_int(line, genome.bin_size);
  append_remark(out, line + " bp");
  line = "bead 1 starts at ";
  append_int(line, genome.start(1));
  append_remark(out, line + " bp");
  if (genome.chrom_size > 0) {
    line = "chromosome size ";
    append_int(line, genome.chrom_size);
    append_remark(out, line + " bp");
  }
  const bool several = models.size() > 1;
  int bead_count = 0;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const Double_list& chain = *models[m];
    bead_count = chain.size;
    if (several) {
      char text[32];
      std::snprintf(text, sizeof text, "MODEL     %4d\n", static_cast<int>(m + 1));
      out += text;
    }
    for (int i = 0; i < chain.size; ++i) {
      append_atom(out, i + 1, chain.at(i));
      file.flush_if_large();
    }
    if (several) out += "ENDMDL\n";
  }
  // Bonds along the chain, by the serial numbers every model shares.
  for (int serial = 1; serial <= bead_count && bead_count > 1; ++serial) {
    append_conect(out, serial, bead_count);
    file.flush_if_large();
  }
  out += "END\n";
}
