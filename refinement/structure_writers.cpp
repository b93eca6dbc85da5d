// The structure writers: the coordinate list file of a single-stage run, the
// fine-structure file of a two-stage run and the PDB-style listing on
// standard output. Every write error after a successful open is detected.
#include <charconv>
#include <cstdio>
#include <string>

#include "base/failure.h"
#include "base/number_format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "run/simulation.h"

namespace {

constexpr int kCoordinateWidth = 8;

// The coordinate list line of bead `position` (from 1) of `list`.
void append_coordinate_line(std::string& out, const Double_list& list, double position) {
  append_real_padded(out, list.get_x_value(position), kCoordinateWidth);
  append_real_padded(out, list.get_y_value(position), kCoordinateWidth);
  append_real_padded(out, list.get_z_value(position), kCoordinateWidth);
  out.push_back('\n');
}

// Writes `list` in the fine-structure layout; false on a write error.
bool write_fine_layout(const Double_list& list, const std::string& path, bool* opened) {
  OutputFile file;
  *opened = file.open(path);
  if (!*opened) return false;
  std::string& out = file.buffer();
  // Each line is put together in a small buffer and appended whole.
  constexpr int kLineMax = 24 + 8 + 3 * (kRealTextMax + 1);
  char line[kLineMax];
  for (int k = 0; k < list.size; ++k) {
    const node& bead = list.at(k);
    char* end = std::to_chars(line, line + 24, k).ptr;
    for (int blank = 0; blank < 8; ++blank) *end++ = ' ';
    end += format_real(bead.x, end);
    *end++ = ' ';
    end += format_real(bead.y, end);
    *end++ = ' ';
    end += format_real(bead.z, end);
    *end++ = '\n';
    out.append(line, static_cast<std::size_t>(end - line));
    file.flush_if_large();
  }
  return file.finish();
}

}  // namespace

void Simulation::print_list_to_file(const char* path) {
  OutputFile file;
  if (!file.open(path)) {
    // Without a file the coordinates go to standard output, after a message
    // that has no line end of its own.
    std::string out = "Unable to open the output file! Print the coordinates onto screen!";
    for (int k = 1; k <= bead_count; ++k) {
      append_coordinate_line(out, chain, static_cast<double>(k));
      if (out.size() > (1 << 20)) {
        print_text(out);
        out.clear();
      }
    }
    print_text(out);
    std::fflush(stdout);
    return;
  }
  std::string& out = file.buffer();
  for (int k = 1; k <= bead_count; ++k) {
    append_coordinate_line(out, chain, static_cast<double>(k));
    file.flush_if_large();
  }
  if (!file.finish()) fail(std::string("Unable to write the output file ") + path + " completely! Is the disk full?\n");
}

void Simulation::print_pdb_format() {
  std::string out;
  for (int k = 1; k <= bead_count; ++k) {
    const double position = static_cast<double>(k);
    out += "ATOM       ";  // record name, then the blank serial number (width 5)
    out += "   CA MET A        ";
    append_real_padded(out, chain.get_x_value(position), kCoordinateWidth);
    append_real_padded(out, chain.get_y_value(position), kCoordinateWidth);
    append_real_padded(out, chain.get_z_value(position), kCoordinateWidth);
    out.push_back('\n');
    if (out.size() > (1 << 20)) {
      print_text(out);
      out.clear();
    }
  }
  print_text(out);
  std::fflush(stdout);
}

bool Simulation::print_fine_structure(const std::string& path, bool* opened) {
  return write_fine_layout(fine_chain, path, opened);
}

bool Simulation::print_chain_in_fine_layout(const std::string& path, bool* opened) {
  return write_fine_layout(chain, path, opened);
}
