// The structure writers (see structure_writers.h).
#include "refinement/structure_writers.h"

#include <charconv>
#include <string>

#include "base/number_format.h"

namespace {

constexpr int kCoordinateWidth = 8;

// The coordinate list line of bead `position` (from 1) of `list`.
void append_coordinate_line(std::string& out, const Double_list& list, double position) {
  append_real_padded(out, list.get_x_value(position), kCoordinateWidth);
  append_real_padded(out, list.get_y_value(position), kCoordinateWidth);
  append_real_padded(out, list.get_z_value(position), kCoordinateWidth);
  out.push_back('\n');
}

}  // namespace

void write_coordinate_list(const Double_list& chain, int bead_count, TextSink& sink) {
  // The reference is taken once and stays in use after each flush, so every line goes through the
  // sink's own buffer.
  std::string& out = sink.buffer();
  for (int k = 1; k <= bead_count; ++k) {
    append_coordinate_line(out, chain, static_cast<double>(k));
    sink.flush_if_large();
  }
}

void write_pdb_listing(const Double_list& chain, int bead_count, TextSink& sink) {
  std::string& out = sink.buffer();
  for (int k = 1; k <= bead_count; ++k) {
    const double position = static_cast<double>(k);
    out += "ATOM       ";  // record name, then the blank serial number (width 5)
    // The two literals fill 11 + 19 = 30 columns, which puts A in column 22 and starts x in column
    // 31, where the fixed-column PDB format has them.
    out += "   CA MET A        ";
    append_real_padded(out, chain.get_x_value(position), kCoordinateWidth);
    append_real_padded(out, chain.get_y_value(position), kCoordinateWidth);
    append_real_padded(out, chain.get_z_value(position), kCoordinateWidth);
    out.push_back('\n');
    sink.flush_if_large();
  }
}

void write_fine_structure(const Double_list& chain, TextSink& sink) {
  std::string& out = sink.buffer();
  // Each line is put together in a small buffer and appended whole.
  constexpr int kLineMax = 24 + 8 + 3 * (kRealTextMax + 1);
  // Room for the bead number, the eight blanks, and three reals each followed by one separator, a
  // blank or the newline. A format_real result longer than kRealTextMax would overrun it.
  char line[kLineMax];
  for (int k = 0; k < chain.size; ++k) {
    const node& bead = chain.at(k);
    // A 32-bit number needs at most 10 digits, so 24 places always suffice and the error code can
    // be ignored.
    char* end = std::to_chars(line, line + 24, k).ptr;
    for (int blank = 0; blank < 8; ++blank) *end++ = ' ';
    end += format_real(bead.x, end);
    *end++ = ' ';
    end += format_real(bead.y, end);
    *end++ = ' ';
    end += format_real(bead.z, end);
    *end++ = '\n';
    // Nothing terminates the text in the buffer, so its length comes from the end pointer.
    out.append(line, static_cast<std::size_t>(end - line));
    sink.flush_if_large();
  }
}

void write_genome_structure(const Double_list& chain, const GenomeChains& chains, TextSink& sink) {
  std::string& out = sink.buffer();
  char number[kRealTextMax + 1];
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const int begin = chains.starts[c];
    const int end = c + 1 < chains.size() ? chains.starts[c + 1] : chain.size;
    for (int k = begin; k < end && k < chain.size; ++k) {
      const node& bead = chain.at(k);
      out += chains.names[c];
      out.push_back(' ');
      append_int(out, k - begin + 1);
      for (const double v : {bead.x, bead.y, bead.z}) {
        out.push_back(' ');
        out.append(number, static_cast<std::size_t>(format_real(v, number)));
      }
      out.push_back('\n');
      sink.flush_if_large();
    }
  }
}
