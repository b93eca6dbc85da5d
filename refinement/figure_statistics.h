// The statistics behind the quality report's figures: distances of beads,
// linear and rank correlations (ranks from 1, ties at their mean rank, as
// scipy's rankdata gives them), medians, and a figure's JSON number (null
// where it is not finite).
#pragma once

#include <string>
#include <vector>

#include "lattice/double_list.h"

double bead_distance(const node& a, const node& b);

// Pearson's correlation of x and y (equal lengths); NaN below two values or
// where either is constant.
double pearson(const std::vector<double>& x, const std::vector<double>& y);

std::vector<double> ranks(const std::vector<double>& v);

// Spearman's correlation: Pearson's of the ranks.
double rank_correlation(const std::vector<double>& x, const std::vector<double>& y);

// The median (the mean of the middle two for an even count); NaN when empty.
double median(std::vector<double> v);

// `v` in the shortest text that reads back to it, or null.
void append_json_number(std::string& out, double v);
