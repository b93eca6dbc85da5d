// The quality report (see quality_report.h). Ranks take the mean rank of
// their ties, as scipy's rankdata does; an AUC counts a tie as one half.
#include "refinement/quality_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/number_format.h"
#include "refinement/figure_statistics.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The share of (positive, negative) pairs in which the positive is closer,
// ties counting one half: from the ranks of both groups together.
double auc_closer(const std::vector<double>& positive, const std::vector<double>& negative) {
  // The positives go in first, so the first positive.size() ranks are theirs. Neither group may be
  // empty, since the result divides by the product of their sizes. Positives {1, 3} against
  // negatives {2, 4} have rank sum 4, so u_larger = 4 - 3 = 1 and the share is 1 - 1/4 = 0.75.
  std::vector<double> all(positive);
  all.insert(all.end(), negative.begin(), negative.end());
  const std::vector<double> r = ranks(all);
  double rank_sum = 0.0;
  for (std::size_t i = 0; i < positive.size(); ++i) rank_sum += r[i];
  const double p = static_cast<double>(positive.size()), q = static_cast<double>(negative.size());
  // Mann-Whitney U of the positives being larger, turned round.
  const double u_larger = rank_sum - p * (p + 1.0) / 2.0;
  return 1.0 - u_larger / (p * q);
}

}  // namespace

QualityFigures quality_figures(const Double_list& chain, const ContactData& contacts) {
  QualityFigures f;
  const int n = std::min(contacts.bead_count, chain.size);
  f.beads = n;
  // Counted pairs: their distances and count^(-1/3).
  std::vector<double> d, wish;
  std::vector<std::vector<int>> counted_by_separation(static_cast<std::size_t>(std::max(n, 1)));
  for (std::size_t k = 0; k < contacts.pairs.size(); ++k) {
    const auto [a, b] = contacts.pairs[k];
    const double c = contacts.count(k);
    if (!(c > 0.0) || a < 0 || a >= b || b >= n) continue;
    d.push_back(bead_distance(chain.at(a), chain.at(b)));
    wish.push_back(std::pow(c, -1.0 / 3.0));
    counted_by_separation[static_cast<std::size_t>(b - a)].push_back(a);
  }
  f.counted_pairs = static_cast<long long>(d.size());
  f.pearson = pearson(d, wish);
  f.spearman = d.size() < 2 ? kNaN : rank_correlation(d, wish);
  if (!contacts.chains.empty()) {
    f.genome = genome_figures(chain, contacts);
    f.median_ratio = f.stratified_auc = kNaN;
    double link_sum = 0.0, links = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
      if (contacts.chains.chain_of(i) != contacts.chains.chain_of(i + 1)) continue;
      const double l = bead_distance(chain.at(i), chain.at(i + 1));
      link_sum += l;
      links += 1.0;
      f.link_max = std::max(f.link_max, l);
    }
    f.link_mean = links > 0.0 ? link_sum / links : kNaN;
    return f;
  }

  // Every pair, by separation: the median of all and the AUC of each.
  std::vector<double> all;
  all.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(n - 1, 0)) / 2);
  std::vector<char> is_counted(static_cast<std::size_t>(std::max(n, 1)), 0);
  double auc_sum = 0.0;
  std::vector<double> positive, negative;
  for (int s = 1; s < n; ++s) {
    std::vector<int>& starts = counted_by_separation[static_cast<std::size_t>(s)];
    for (int a : starts) is_counted[static_cast<std::size_t>(a)] = 1;
    positive.clear();
    negative.clear();
    for (int a = 0; a + s < n; ++a) {
      const double dist = bead_distance(chain.at(a), chain.at(a + s));
      all.push_back(dist);
      (is_counted[static_cast<std::size_t>(a)] ? positive : negative).push_back(dist);
    }
    for (int a : starts) is_counted[static_cast<std::size_t>(a)] = 0;
    if (!positive.empty() && !negative.empty()) {
      auc_sum += auc_closer(positive, negative);
      ++f.auc_separations;
    }
  }
  f.stratified_auc = f.auc_separations > 0 ? auc_sum / f.auc_separations : kNaN;
  f.median_ratio = median(d) / median(std::move(all));

  double link_sum = 0.0;
  f.link_mean = kNaN;
  for (int i = 0; i + 1 < n; ++i) {
    const double l = bead_distance(chain.at(i), chain.at(i + 1));
    link_sum += l;
    f.link_max = std::max(f.link_max, l);
  }
  if (n > 1) f.link_mean = link_sum / (n - 1);
  return f;
}

std::string quality_report_json(const QualityFigures& f, const RunRecord& run) {
  std::string out = "{\n";
  auto field = [&](const char* name) {
    out += "  \"";
    out += name;
    out += "\": ";
  };
  auto number = [&](const char* name, double v) {
    field(name);
    append_json_number(out, v);
    out += ",\n";
  };
  auto integer = [&](const char* name, long long v) {
    field(name);
    append_int(out, v);
    out += ",\n";
  };
  integer("beads", f.beads);
  integer("counted_pairs", f.counted_pairs);
  number("spearman", f.spearman);
  number("pearson", f.pearson);
  number("median_distance_ratio", f.median_ratio);
  number("link_mean", f.link_mean);
  number("link_max", f.link_max);
  number("stratified_contact_auc", f.stratified_auc);
  integer("auc_separations", f.auc_separations);
  if (f.genome) append_genome_figures_json(out, *f.genome);
  if (!run.balance.empty()) {
    auto text = [&](const char* name, const std::string& v) {
      field(name);
      out += "\"" + v + "\",\n";
    };
    text("counts", run.balance == "none" ? "raw" : "balanced");
    text("balance", run.balance);
    integer("masked_beads", run.masked_beads);
  }
  number("final_cost", run.final_cost);
  integer("cooling_levels", static_cast<long long>(run.levels.size()));
  field("levels");
  out += "[";
  for (std::size_t i = 0; i < run.levels.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"temperature\": ";
    append_json_number(out, run.levels[i].temperature);
    out += ", \"trials\": ";
    append_int(out, run.levels[i].trials);
    out += ", \"kept\": ";
    append_int(out, run.levels[i].kept);
    out += "}";
  }
  out += run.levels.empty() ? "],\n" : "\n  ],\n";
  field("wall_seconds");
  append_json_number(out, run.wall_seconds);
  out += "\n}\n";
  return out;
}
