// The quality report of a model (-report): checked before the work, written
// with the structure.
#pragma once

#include <string>

#include "base/reporter.h"
#include "lattice/double_list.h"
#include "refinement/quality_report.h"
#include "restraints/contact_data.h"

// Ends the run when `path` names a report file that cannot be written
// (checked before the work, so that a run never ends without its report).
// Nothing when `path` is empty.
void require_report_writable(const std::string& path);

// Writes the quality report of `chain` against `contacts` to `path` and
// names it on one line (unless `announce` is false: a stopped run's one line
// names its structure file). A count run's report also says how its counts
// were balanced. Nothing when `path` is empty.
void write_quality_report(const std::string& path, const Double_list& chain, const ContactData& contacts,
                          const RunRecord& run, bool count_run, Reporter& reporter, bool announce = true);
