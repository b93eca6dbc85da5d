// The ensemble summary file (see ensemble_table.h).
#include "refinement/ensemble_table.h"

#include <charconv>

#include "base/number_format.h"
#include "base/output_file.h"

namespace {

// std::to_chars ignores the locale, so the decimal separator is a dot everywhere; it writes no
// terminating zero, so result.ptr marks where the digits end.
void append_fixed(std::string& out, double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

// One row; a model number of 0 is written NA. Where the superpositions may
// reflect, a last column says whether the pair's did (NA for no pair).
void append_row(std::string& out, const EnsembleSummary& s, const char* kind, int a, int b, double value) {
  out += kind;
  for (int model : {a, b}) {
    out.push_back('\t');
    if (model == 0) out += "NA";
    else append_int(out, model);
  }
  out.push_back('\t');
  append_fixed(out, value);
  if (s.mirror_allowed) out += b == 0 ? "\tNA" : s.mirrored(a, b) ? "\tyes" : "\tno";
  out.push_back('\n');
}

}  // namespace

std::string ensemble_table_text(const EnsembleSummary& s) {
  std::string out = s.mirror_allowed ? "kind\tmodel_a\tmodel_b\trmsd\tmirrored\n" : "kind\tmodel_a\tmodel_b\trmsd\n";
  for (int i = 1; i <= s.models; ++i) {
    for (int j = i + 1; j <= s.models; ++j) append_row(out, s, "pair", i, j, s.rmsd(i, j));
  }
  for (int i = 1; i <= s.models; ++i) append_row(out, s, "model", i, 0, s.mean_to_others[static_cast<std::size_t>(i - 1)]);
  append_row(out, s, "mean", 0, 0, s.mean);
  append_row(out, s, "least", s.least_a, s.least_b, s.least);
  append_row(out, s, "largest", s.largest_a, s.largest_b, s.largest);
  append_row(out, s, "medoid", s.medoid, 0, s.mean_to_others[static_cast<std::size_t>(s.medoid - 1)]);
  return out;
}

bool write_ensemble_table(const std::string& path, const EnsembleSummary& summary) {
  OutputFile file;
  if (!file.open(path)) return false;
  // The whole text is in the buffer before finish, whose result becomes the caller's.
  file.buffer() = ensemble_table_text(summary);
  return file.finish();
}
