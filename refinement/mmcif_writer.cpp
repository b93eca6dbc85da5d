// The mmCIF writer (see mmcif_writer.h).
#include "refinement/mmcif_writer.h"

#include <string_view>

#include "base/number_format.h"
#include "refinement/chain_centre.h"

namespace {

// `text` as a CIF value: bare where CIF reads it back unchanged, else quoted
// (an unknown chromosome, "." in the other outputs, is CIF's unknown, "?"; a
// chromosome named "?" is quoted, as a bare "?" would read back as unknown).
std::string cif_value(const std::string& text) {
  if (text.empty() || text == ".") return "?";
  bool bare = true;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '#' || c < ' ') bare = false;
  }
  const char first = text.front();
  if (text == "?") bare = false;
  if (first == '_' || first == '$' || first == '[' || first == ']' || first == ';') bare = false;
  auto starts = [&text](std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (starts("data_") || starts("save_") || starts("loop_") || starts("global_") || starts("stop_")) bare = false;
  if (bare) return text;
  // A quote followed by a blank would end a quoted value: such names take
  // the text-field form.
  if (text.find('\n') == std::string::npos && text.find("' ") == std::string::npos &&
      text.back() != '\'') {
    return "'" + text + "'";
  }
  return "\n;" + text + "\n;\n";
}

// The label of chain c (from 0): A to Z, then AA, AB, ...
std::string chain_label(std::size_t c) {
  std::string label;
  for (std::size_t v = c + 1; v > 0; v = (v - 1) / 26) label.insert(label.begin(), static_cast<char>('A' + (v - 1) % 26));
  return label;
}

// One bead's chain: its label and author names ("A" for a single chromosome;
// a genome's chromosome by its label and its name) and its entity.
struct BeadChain {
  std::string label = "A", author = "A";
  std::size_t entity = 1;
};

BeadChain bead_chain(const BeadGenome& genome, std::int64_t k) {
  if (genome.chains.empty()) return {};
  const std::size_t c = genome.chain_of(k);
  return {chain_label(c), cif_value(genome.chains.names[c]), c + 1};
}

// One partner of a bond: label and author names of bead `k`'s atom.
void append_partner(std::string& out, const BeadGenome& genome, int k) {
  const BeadChain chain = bead_chain(genome, k);
  const std::int64_t seq = genome.local(k);
  out += ' ' + chain.label + " BEA ";
  append_int(out, seq);
  out += " CA " + chain.author + ' ';
  append_int(out, seq);
}

// A genome's entities and chains: one each per chromosome, named by it.
void append_genome_entities(std::string& out, const BeadGenome& genome) {
  out += "loop_\n_entity.id\n_entity.type\n_entity.pdbx_description\n";
  for (std::size_t c = 0; c < genome.chains.size(); ++c) {
    append_int(out, static_cast<long long>(c + 1));
    out += " polymer " + cif_value(genome.chains.names[c]) + '\n';
  }
  out += "#\nloop_\n_struct_asym.id\n_struct_asym.entity_id\n";
  for (std::size_t c = 0; c < genome.chains.size(); ++c) {
    out += chain_label(c) + ' ';
    append_int(out, static_cast<long long>(c + 1));
    out += '\n';
  }
  out += "#\n";
}

}  // namespace

void write_mmcif(ModelList models, const BeadGenome& genome, TextSink& file) {
  std::string& out = file.buffer();
  out += "data_chromanneal\n#\n_entry.id chromanneal\n#\n";
  const bool several = !genome.chains.empty();
  if (several) append_genome_entities(out, genome);
  out +=
      "loop_\n"
      "_atom_site.group_PDB\n"
      "_atom_site.id\n"
      "_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n"
      "_atom_site.label_comp_id\n"
      "_atom_site.label_asym_id\n"
      "_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n"
      "_atom_site.pdbx_PDB_ins_code\n"
      "_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n"
      "_atom_site.occupancy\n"
      "_atom_site.B_iso_or_equiv\n"
      "_atom_site.auth_seq_id\n"
      "_atom_site.auth_asym_id\n"
      "_atom_site.pdbx_PDB_model_num\n";
  long long id = 0;
  int bead_count = 0;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const Double_list& chain = *models[m];
    bead_count = chain.size;
    const ChainCentre centre = chain_centre(chain);
    for (int i = 0; i < chain.size; ++i) {
      const node& bead = chain.at(i);
      out += "ATOM ";
      append_int(out, ++id);
      const BeadChain bead_in = bead_chain(genome, i + 1);
      const std::int64_t seq = genome.local(i + 1);
      if (several) {
        out += " C CA . BEA " + bead_in.label + ' ';
        append_int(out, static_cast<long long>(bead_in.entity));
        out += ' ';
      } else {
        out += " C CA . BEA A 1 ";
      }
      append_int(out, seq);
      out += " ?";
      for (const double v : {real_as_written(bead.x) - centre.x, real_as_written(bead.y) - centre.y,
                             real_as_written(bead.z) - centre.z}) {
        out += ' ';
        append_real(out, v);
      }
      out += " 1 0 ";
      append_int(out, seq);
      out += ' ' + bead_in.author + ' ';
      append_int(out, static_cast<long long>(m + 1));
      out += '\n';
      file.flush_if_large();
    }
  }
  out += "#\n";
  // The bonds along the chain (viewers draw no bond they are not given):
  // bead k to bead k + 1, in every model.
  if (bead_count > 1) {
    out +=
        "loop_\n"
        "_struct_conn.id\n"
        "_struct_conn.conn_type_id\n"
        "_struct_conn.ptnr1_label_asym_id\n"
        "_struct_conn.ptnr1_label_comp_id\n"
        "_struct_conn.ptnr1_label_seq_id\n"
        "_struct_conn.ptnr1_label_atom_id\n"
        "_struct_conn.ptnr1_auth_asym_id\n"
        "_struct_conn.ptnr1_auth_seq_id\n"
        "_struct_conn.ptnr2_label_asym_id\n"
        "_struct_conn.ptnr2_label_comp_id\n"
        "_struct_conn.ptnr2_label_seq_id\n"
        "_struct_conn.ptnr2_label_atom_id\n"
        "_struct_conn.ptnr2_auth_asym_id\n"
        "_struct_conn.ptnr2_auth_seq_id\n";
    long long bond = 0;
    for (int k = 1; k < bead_count; ++k) {
      // A genome's chains are not bonded to one another.
      if (several && genome.chain_of(k) != genome.chain_of(k + 1)) continue;
      out += "covale";
      append_int(out, ++bond);
      out += " covale";
      append_partner(out, genome, k);
      append_partner(out, genome, k + 1);
      out += '\n';
      file.flush_if_large();
    }
    out += "#\n";
  }
  // Where every bead lies on the genome (base pairs, end exclusive).
  const std::string chrom = cif_value(genome.chrom);
  const BeadGenome* const each = several ? &genome : nullptr;  // each bead names its own chromosome
  out +=
      "loop_\n"
      "_chromanneal_bead.id\n"
      "_chromanneal_bead.chrom\n"
      "_chromanneal_bead.start\n"
      "_chromanneal_bead.end\n";
  for (int k = 1; k <= bead_count; ++k) {
    append_int(out, k);
    out += ' ';
    out += each != nullptr ? cif_value(each->chrom_of(k)) : chrom;
    out += ' ';
    append_int(out, genome.start(k));
    out += ' ';
    append_int(out, genome.end(k));
    out += '\n';
    file.flush_if_large();
  }
  out += "#\n_chromanneal_genome.bin_size ";
  append_int(out, genome.bin_size);
  out += "\n_chromanneal_genome.chrom_size ";
  if (genome.chrom_size > 0 && !several) append_int(out, genome.chrom_size);
  else out += '?';
  out += "\n#\n";
}
