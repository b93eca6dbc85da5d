// The balancing of a count run (-counts 1): which -balance applies (the value
// given; by default the file's weights where it stores them, else iterative
// correction, each only where the contacts are dense enough for it, else the
// raw counts), the vector its readings ask the reader for, and its one line.
#pragma once

#include <string>
#include <vector>

#include "base/reporter.h"
#include "restraints/contact_data.h"
#include "run/settings.h"

// By default, balancing that would mask more than this share of the beads
// (sparse contacts: single-cell-like, or a subsample at a fine resolution)
// is not used: the raw counts are.
inline constexpr double kMaxMaskedShare = 0.25;

// The per-bin vector the run's readings ask the reader for (ReadingRequest::
// stored_balance): a count run's -balance weights, or its default; else none.
std::string stored_balance_request(const Settings& settings);

// Balances a count run's contacts as -balance says and prints its one line
// (nothing with -balance none, or in a run without -counts 1): `target` holds
// the chain at -res, `coarse` (null in one stage) the 500 kb chain of a
// two-stage run, balanced the same way. Fails when -balance weights finds no
// weights, or when the balancing asked for masks every bead.
void balance_counts(const Settings& settings, ContactData& target, ContactData* coarse, Reporter& reporter);
// The same with several coarser readings, each balanced as `coarse` is (the
// line names the first, at `coarse_resolution` Mb).
void balance_counts(const Settings& settings, ContactData& target, std::vector<ContactData*> coarser,
                    double coarse_resolution, Reporter& reporter);
