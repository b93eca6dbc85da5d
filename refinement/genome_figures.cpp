// The figures of a genome folded whole (see genome_figures.h).
#include "refinement/genome_figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/number_format.h"
#include "refinement/figure_statistics.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spearman's correlation, NaN below three pairs.
double spearman(const std::vector<double>& x, const std::vector<double>& y) {
  return x.size() < 3 ? kNaN : rank_correlation(x, y);
}

void append_json_text(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      const auto end = std::to_chars(code, code + sizeof code, static_cast<int>(c), 16).ptr;
      out += "\\u";
      out.append(static_cast<std::size_t>(4 - (end - code)), '0');
      out.append(code, end);
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

GenomeFigures genome_figures(const Double_list& chain, const ContactData& contacts) {
  GenomeFigures f;
  const GenomeChains& chains = contacts.chains;
  const int n = std::min(contacts.bead_count, chain.size);
  std::vector<std::size_t> of(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) of[static_cast<std::size_t>(i)] = chains.chain_of(i);
  const std::size_t m = chains.size();
  std::vector<std::vector<double>> cis_d(m), cis_w(m), trans_d(m), trans_w(m);
  for (std::size_t k = 0; k < contacts.pairs.size(); ++k) {
    const auto [a, b] = contacts.pairs[k];
    const double c = contacts.count(k);
    if (!(c > 0.0) || a < 0 || a >= b || b >= n || contacts.masked(a) || contacts.masked(b)) continue;
    const double d = bead_distance(chain.at(a), chain.at(b)), wish = std::pow(c, -1.0 / 3.0);
    const std::size_t ca = of[static_cast<std::size_t>(a)], cb = of[static_cast<std::size_t>(b)];
    if (ca == cb) {
      cis_d[ca].push_back(d);
      cis_w[ca].push_back(wish);
    } else {
      for (const std::size_t c2 : {ca, cb}) {
        trans_d[c2].push_back(d);
        trans_w[c2].push_back(wish);
      }
    }
  }
  // The centroid of the weighted beads and their mean distance from it.
  double cx = 0.0, cy = 0.0, cz = 0.0, weighted = 0.0;
  for (int i = 0; i < n; ++i) {
    if (contacts.masked(i)) continue;
    const node& b = chain.at(i);
    cx += b.x, cy += b.y, cz += b.z, weighted += 1.0;
  }
  if (weighted > 0.0) cx /= weighted, cy /= weighted, cz /= weighted;
  const node centre{cx, cy, cz};
  std::vector<double> radial_sum(m, 0.0), radial_beads(m, 0.0);
  double all_radial = 0.0;
  for (int i = 0; i < n; ++i) {
    if (contacts.masked(i)) continue;
    const double r = bead_distance(chain.at(i), centre);
    radial_sum[of[static_cast<std::size_t>(i)]] += r;
    radial_beads[of[static_cast<std::size_t>(i)]] += 1.0;
    all_radial += r;
  }
  const double mean_radial = weighted > 0.0 ? all_radial / weighted : kNaN;
  // Every pair of weighted beads, within a chromosome or between two: their
  // mean distances, summed without keeping the pairs.
  double intra = 0.0, inter = 0.0, intra_pairs = 0.0, inter_pairs = 0.0;
  for (int i = 0; i < n; ++i) {
    if (contacts.masked(i)) continue;
    const node& a = chain.at(i);
    for (int j = i + 1; j < n; ++j) {
      if (contacts.masked(j)) continue;
      const double d = bead_distance(a, chain.at(j));
      if (of[static_cast<std::size_t>(i)] == of[static_cast<std::size_t>(j)]) {
        intra += d;
        intra_pairs += 1.0;
      } else {
        inter += d;
        inter_pairs += 1.0;
      }
    }
  }
  f.intra_mean_distance = intra_pairs > 0.0 ? intra / intra_pairs : kNaN;
  f.inter_mean_distance = inter_pairs > 0.0 ? inter / inter_pairs : kNaN;
  for (std::size_t c = 0; c < m; ++c) {
    ChromosomeFigures x;
    x.chrom = chains.names[c];
    const int end = c + 1 < m ? chains.starts[c + 1] : n;
    x.beads = std::max(0, std::min(end, n) - chains.starts[c]);
    x.cis_spearman = spearman(cis_d[c], cis_w[c]);
    x.trans_spearman = spearman(trans_d[c], trans_w[c]);
    x.radial = radial_beads[c] > 0.0 ? radial_sum[c] / radial_beads[c] / mean_radial : kNaN;
    f.chromosomes.push_back(std::move(x));
  }
  return f;
}

void append_genome_figures_json(std::string& out, const GenomeFigures& f) {
  out += "  \"chromosomes\": [";
  for (std::size_t c = 0; c < f.chromosomes.size(); ++c) {
    const ChromosomeFigures& x = f.chromosomes[c];
    out += c == 0 ? "\n    {\"chrom\": " : ",\n    {\"chrom\": ";
    append_json_text(out, x.chrom);
    out += ", \"beads\": ";
    append_int(out, x.beads);
    out += ", \"cis_spearman\": ";
    append_json_number(out, x.cis_spearman);
    out += ", \"trans_spearman\": ";
    append_json_number(out, x.trans_spearman);
    out += ", \"radial_position\": ";
    append_json_number(out, x.radial);
    out += "}";
  }
  out += f.chromosomes.empty() ? "],\n" : "\n  ],\n";
  out += "  \"genome\": {\"intra_mean_distance\": ";
  append_json_number(out, f.intra_mean_distance);
  out += ", \"inter_mean_distance\": ";
  append_json_number(out, f.inter_mean_distance);
  out += "},\n";
}
