// The PDB writer (see pdb_writer.h).
#include "refinement/pdb_writer.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/failure.h"
#include "base/number_format.h"
#include "base/printable.h"
#include "refinement/chain_centre.h"

namespace {

constexpr std::size_t kCoordinateField = 8;  // %8.3f
constexpr int kDecimalResidues = 9999;       // the residue number field has 4 characters

// Room for the fixed form of any coordinate a chain can hold and far more.
constexpr std::size_t kFixedTextMax = 400;

// `v` less `centre` as PDB's %8.3f (as printf rounds it) into `out`
// (kFixedTextMax chars); the length, more than 8 when it does not fit the field.
std::size_t coordinate_text(double v, double centre, char* out) {
  char digits[kFixedTextMax];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, real_as_written(v) - centre, std::chars_format::fixed, 3);
  if (error != std::errc()) return kFixedTextMax;
  const std::size_t length = static_cast<std::size_t>(end - digits);
  const std::size_t pad = length < kCoordinateField ? kCoordinateField - length : 0;
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, digits, length);
  return pad + length;
}

// `value` right-aligned in `width` characters.
void append_padded(std::string& out, long long value, std::size_t width) {
  char text[24];
  const std::size_t length = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
  if (length < width) out.append(width - length, ' ');
  out.append(text, length);
}

// The 4-character residue number of bead `k`: decimal up to 9999, then
// hybrid-36 (upper-case base 36 counted from A000 = 10000).
void append_residue_number(std::string& out, int k) {
  if (k <= kDecimalResidues) {
    append_padded(out, k, 4);
    return;
  }
  char text[4];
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

constexpr char kChainIds[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

void append_atom(std::string& out, int serial, const node& bead, const ChainCentre& centre, char chain = 'A',
                 int residue = 0) {
  out += "ATOM  ";
  append_padded(out, serial, 5);
  out += "  CA  BEA ";
  out += chain;
  append_residue_number(out, residue > 0 ? residue : serial);
  out += "    ";
  char text[kFixedTextMax];
  out.append(text, coordinate_text(bead.x, centre.x, text));
  out.append(text, coordinate_text(bead.y, centre.y, text));
  out.append(text, coordinate_text(bead.z, centre.z, text));
  out += "  1.00  0.00           C  \n";
}

void append_conect(std::string& out, int serial, int bead_count, bool after = true, bool before = true) {
  out += "CONECT";
  append_padded(out, serial, 5);
  if (serial > 1 && before) append_padded(out, serial - 1, 5);
  if (serial < bead_count && after) append_padded(out, serial + 1, 5);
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

void check_pdb_chain_count(std::size_t chains, const std::string& path) {
  if (chains <= kPdbMostChains) return;
  std::string message = "The PDB file " + path + " cannot give each of ";
  append_int(message, static_cast<long long>(chains));
  message += " chromosomes a chain identifier (at most ";
  append_int(message, static_cast<long long>(kPdbMostChains));
  fail(message + "): write mmCIF with -cif instead\n");
}

void check_pdb_fits(ModelList models, const std::string& path) {
  if (models.empty()) return;
  check_pdb_bead_count(models.front()->size, path);
  char text[kFixedTextMax];
  for (const Double_list* chain : models) {
    const ChainCentre centre = chain_centre(*chain);
    for (int i = 0; i < chain->size; ++i) {
      const node& bead = chain->at(i);
      for (const auto& [v, c] : {std::pair{bead.x, centre.x}, std::pair{bead.y, centre.y}, std::pair{bead.z, centre.z}}) {
        if (coordinate_text(v, c, text) <= kCoordinateField) continue;
        std::string message =
            "The PDB file " + path + " cannot hold the coordinate " + real_text(real_as_written(v) - c) + " of bead ";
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
  append_remark(out, "chromosome " + printable(genome.chrom));  // one record, whatever the name holds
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
  // A genome: one chain identifier per chromosome, residues numbered within it.
  const bool genome_chains = !genome.chains.empty();
  for (std::size_t c = 0; c < genome.chains.size() && c < kPdbMostChains; ++c)
    append_remark(out, std::string("chain ") + kChainIds[c] + " chromosome " + printable(genome.chains.names[c]));
  const bool several = models.size() > 1;
  int bead_count = 0;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const Double_list& chain = *models[m];
    bead_count = chain.size;
    if (several) {
      out += "MODEL     ";
      append_padded(out, static_cast<long long>(m + 1), 4);
      out += '\n';
    }
    const ChainCentre centre = chain_centre(chain);
    for (int i = 0; i < chain.size; ++i) {
      if (genome_chains) {
        const std::size_t c = genome.chain_of(i + 1);
        append_atom(out, i + 1, chain.at(i), centre, kChainIds[c % kPdbMostChains],
                    static_cast<int>(genome.local(i + 1)));
      } else {
        append_atom(out, i + 1, chain.at(i), centre);
      }
      file.flush_if_large();
    }
    if (several) out += "ENDMDL\n";
  }
  // Bonds along the chain, by the serial numbers every model shares.
  for (int serial = 1; serial <= bead_count && bead_count > 1; ++serial) {
    if (genome_chains) {
      // Bonds within each chromosome only.
      const std::size_t c = genome.chain_of(serial);
      const bool after = serial < bead_count && genome.chain_of(serial + 1) == c;
      const bool before = serial > 1 && genome.chain_of(serial - 1) == c;
      if (after || before) append_conect(out, serial, bead_count, after, before);
    } else {
      append_conect(out, serial, bead_count);
    }
    file.flush_if_large();
  }
  out += "END\n";
}
