// The -html page (see html_page.h).
#include "refinement/html_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "base/number_format.h"
#include "refinement/chain_centre.h"
#include "refinement/ensemble_rmsd.h"
#include "refinement/page_scripts.h"

namespace {

// Coordinates and distances on the page: two decimals, trailing zeros dropped.
void append_short(std::string& out, double v) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, v + 0.0, std::chars_format::fixed, 2);
  if (error != std::errc()) {
    out += '0';
    return;
  }
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  while (digits.back() == '0') digits.remove_suffix(1);
  if (digits.back() == '.') digits.remove_suffix(1);
  if (digits == "-0") digits = "0";
  out += digits;
}

// `text` for HTML's text and attribute values.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// `text` as a JSON string inside a script element (no "</" can end it).
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A script's text inside a script element: any "</script" written "<\/script".
void append_script(std::string& out, std::string_view script) {
  for (std::size_t at = 0;;) {
    const std::size_t close = script.find("</script", at);
    if (close == std::string_view::npos) {
      out += script.substr(at);
      return;
    }
    out += script.substr(at, close - at);
    out += "<\\/script";
    at = close + 8;
  }
}

// A figure as the report writes it; a figure without data as "none".
std::string figure_text(double v) { return std::isfinite(v) ? real_text(v) : "none"; }

Coordinates coordinates_of(const Double_list& chain) {
  Coordinates out(static_cast<std::size_t>(chain.size));
  for (int i = 0; i < chain.size; ++i) {
    const node& bead = chain.at(i);
    out[static_cast<std::size_t>(i)] = {bead.x, bead.y, bead.z};
  }
  return out;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:16px;color:#222}"
    "h1{font-size:1.3em}h2{font-size:1.1em}"
    "#layout{display:flex;flex-wrap:wrap;gap:24px;align-items:flex-start}"
    "#structure{position:relative;width:640px;height:560px;border:1px solid #ccc}"
    "#hover{min-height:1.4em;font-family:monospace;margin:4px 0}"
    ".maps{display:flex;gap:16px}figure{margin:0}"
    "canvas.map{width:300px;height:300px;image-rendering:pixelated;border:1px solid #ccc}"
    "table{border-collapse:collapse;margin-top:8px}td,th{border:1px solid #ccc;padding:2px 8px;text-align:left}"
    "th{font-weight:normal;color:#555}";

}  // namespace

PageMaps page_maps(const Double_list& chain, const ContactData* contacts) {
  PageMaps maps;
  const int n = chain.size;
  if (n == 0) return maps;
  maps.block = (n + kMapMostCells - 1) / kMapMostCells;
  maps.size = (n + maps.block - 1) / maps.block;
  const auto size = static_cast<std::size_t>(maps.size);
  // The blocks' centroids.
  std::vector<std::array<double, 3>> centre(size, {0.0, 0.0, 0.0});
  std::vector<int> members(size, 0);
  for (int i = 0; i < n; ++i) {
    const node& bead = chain.at(i);
    auto& c = centre[static_cast<std::size_t>(i / maps.block)];
    c[0] += bead.x;
    c[1] += bead.y;
    c[2] += bead.z;
    ++members[static_cast<std::size_t>(i / maps.block)];
  }
  for (std::size_t b = 0; b < size; ++b) {
    for (double& v : centre[b]) v /= members[b];
  }
  maps.distances.reserve(size * (size + 1) / 2);
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = i; j < size; ++j) {
      const double dx = centre[i][0] - centre[j][0], dy = centre[i][1] - centre[j][1], dz = centre[i][2] - centre[j][2];
      maps.distances.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  }
  if (contacts == nullptr) return maps;
  // Counted pairs summed by cell, in cell order.
  std::map<std::pair<int, int>, double> cells;
  for (std::size_t k = 0; k < contacts->pairs.size(); ++k) {
    const auto [a, b] = contacts->pairs[k];
    const double count = contacts->count(k);
    if (!(count > 0.0) || a < 0 || b >= n || a > b) continue;
    cells[{a / maps.block, b / maps.block}] += count;
  }
  maps.contact_cells.reserve(3 * cells.size());
  for (const auto& [cell, count] : cells) {
    maps.contact_cells.push_back(cell.first);
    maps.contact_cells.push_back(cell.second);
    maps.contact_cells.push_back(count);
  }
  return maps;
}

void write_html_page(const PageContents& page, TextSink& file) {
  std::string& out = file.buffer();
  const BeadGenome& genome = page.genome;
  const int n = page.models.empty() ? 0 : page.models.front()->size;
  const std::string chrom = genome.chrom.empty() ? "." : genome.chrom;

  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>chromanneal: ";
  append_escaped(out, chrom);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>";
  append_escaped(out, chrom);
  out += ": ";
  append_int(out, n);
  out += " beads of ";
  append_int(out, genome.bin_size);
  out += " bp";
  if (page.models.size() > 1) {
    out += ", ";
    append_int(out, static_cast<long long>(page.models.size()));
    out += page.mirror_allowed ? " models superposed on model 1 (mirror images allowed)" : " models superposed on model 1";
  }
  out += "</h1>\n<div id=\"layout\">\n<section>\n<div id=\"structure\"></div>\n"
         "<div id=\"hover\">Point at a bead to name it.</div>\n<div id=\"models\"></div>\n"
         "<p class=\"note\">Colour: genomic position, blue (bead 1) to red (bead ";
  append_int(out, n);
  out += "); grey: masked beads.</p>\n</section>\n";

  // The maps and the figures under them.
  const PageMaps& maps = page.maps;
  std::string cells = "beads";
  if (maps.block > 1) {
    cells = "blocks of ";
    append_int(cells, maps.block);
    cells += " beads";
  }
  out += "<section>\n<div class=\"maps\">\n<figure><canvas id=\"contact-map\" class=\"map\"></canvas>"
         "<figcaption>contacts the fit used (log scale), ";
  out += cells;
  out += "</figcaption></figure>\n<figure><canvas id=\"distance-map\" class=\"map\"></canvas>"
         "<figcaption>model 1 distances, ";
  out += cells;
  out += "</figcaption></figure>\n</div>\n<table id=\"figures\">\n";
  auto row = [&out](std::string_view name, const std::string& value) {
    out += "<tr><th>";
    append_escaped(out, name);
    out += "</th><td>";
    append_escaped(out, value);
    out += "</td></tr>\n";
  };
  if (!page.records.empty()) {
    const QualityFigures& f = page.records.front().figures;
    row("Spearman, distance with count^(-1/3)", figure_text(f.spearman));
    row("Pearson, distance with count^(-1/3)", figure_text(f.pearson));
    row("median distance, counted pairs / all pairs", figure_text(f.median_ratio));
    row("contact AUC within separations", figure_text(f.stratified_auc));
  }
  out += "</table>\n</section>\n</div>\n<h2>Run</h2>\n<table id=\"run\">\n";
  row("command line", page.command_line);
  out += "</table>\n<table id=\"models-table\">\n<tr>";
  // One row a model: its seed and the report's figures (not the wall time:
  // the same seeded run gives the same page).
  for (const char* name : {"model", "seed", "beads reported", "counted pairs", "Spearman", "Pearson",
                           "median distance ratio", "link mean", "link max", "stratified contact AUC",
                           "AUC separations", "final cost", "cooling levels"}) {
    out += "<th>";
    out += name;
    out += "</th>";
  }
  out += "</tr>\n";
  for (std::size_t m = 0; m < page.records.size(); ++m) {
    const PageModel& record = page.records[m];
    const QualityFigures& f = record.figures;
    const std::string values[] = {std::to_string(m + 1),        record.seed,
                                 std::to_string(f.beads),      std::to_string(f.counted_pairs),
                                 figure_text(f.spearman),      figure_text(f.pearson),
                                 figure_text(f.median_ratio),  figure_text(f.link_mean),
                                 figure_text(f.link_max),      figure_text(f.stratified_auc),
                                 std::to_string(f.auc_separations), figure_text(record.final_cost),
                                 std::to_string(record.cooling_levels)};
    out += "<tr>";
    for (const std::string& cell : values) {
      out += "<td>";
      append_escaped(out, cell);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  file.flush_if_large();

  // The data: the models (each on model 1's centre, the others superposed
  // onto it), the beads drawn apart and the maps.
  out += "<script type=\"application/json\" id=\"chromanneal-data\">{\"chrom\":";
  append_json_string(out, chrom);
  out += ",\"bin_size\":";
  append_int(out, genome.bin_size);
  out += ",\"chrom_size\":";
  append_int(out, genome.chrom_size);
  out += ",\"beads\":";
  append_int(out, n);
  out += ",\"models\":[";
  Coordinates first;
  ChainCentre centre;
  for (std::size_t m = 0; m < page.models.size(); ++m) {
    Coordinates xyz = coordinates_of(*page.models[m]);
    if (m == 0) {
      centre = chain_centre(*page.models[m]);
      first = xyz;
    } else {
      xyz = superpose(first, xyz, page.mirror_allowed).apply(xyz);
    }
    out += m == 0 ? "[" : ",[";
    for (std::size_t i = 0; i < xyz.size(); ++i) {
      if (i > 0) out += ',';
      append_short(out, xyz[i][0] - centre.x);
      out += ',';
      append_short(out, xyz[i][1] - centre.y);
      out += ',';
      append_short(out, xyz[i][2] - centre.z);
      file.flush_if_large();
    }
    out += ']';
  }
  out += "],\"masked\":[";
  bool any_masked = false;
  for (std::size_t i = 0; i < genome.weights.size() && i < static_cast<std::size_t>(n); ++i) {
    if (!std::isnan(genome.weights[i])) continue;
    if (any_masked) out += ',';
    any_masked = true;
    append_int(out, static_cast<long long>(i) + 1);
  }
  out += ']';
  // A genome's chromosomes: the page colours and bonds each chain apart.
  if (!genome.chains.empty()) {
    out += ",\"chains\":{\"starts\":[";
    for (std::size_t c = 0; c < genome.chains.size(); ++c) {
      if (c > 0) out += ',';
      append_int(out, genome.chains.starts[c]);
    }
    out += "],\"names\":[";
    for (std::size_t c = 0; c < genome.chains.size(); ++c) {
      if (c > 0) out += ',';
      append_json_string(out, genome.chains.names[c]);
    }
    out += "],\"sizes\":[";
    for (std::size_t c = 0; c < genome.chains.size(); ++c) {
      if (c > 0) out += ',';
      append_int(out, genome.chains.sizes[c]);
    }
    out += "]}";
  }
  out += ",\"map\":{\"size\":";
  append_int(out, maps.size);
  out += ",\"block\":";
  append_int(out, maps.block);
  out += ",\"contacts\":[";
  for (std::size_t i = 0; i < maps.contact_cells.size(); ++i) {
    if (i > 0) out += ',';
    append_real(out, maps.contact_cells[i]);
    file.flush_if_large();
  }
  out += "],\"distances\":[";
  for (std::size_t i = 0; i < maps.distances.size(); ++i) {
    if (i > 0) out += ',';
    append_short(out, maps.distances[i]);
    file.flush_if_large();
  }
  out += "]}}</script>\n<script>/* 3Dmol.js ";
  out += viewer_library_version();
  out += " (BSD-3-Clause) */\n";
  append_script(out, viewer_library_script());
  file.flush_if_large();
  out += "\n</script>\n<script>\n";
  append_script(out, page_script());
  out += "</script>\n</body>\n</html>\n";
}
