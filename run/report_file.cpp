// The quality report of a model (see report_file.h).
#include "run/report_file.h"

#include "base/failure.h"
#include "base/output_file.h"
#include "base/printable.h"
#include "restraints/balancing.h"

namespace {

std::string report_open_error(const std::string& path) { return "Unable to open the report file " + path + "\n"; }

}  // namespace

void require_report_writable(const std::string& path) {
  if (!path.empty() && !can_open_for_writing(path)) fail(report_open_error(path));
}

void write_quality_report(const std::string& path, const Double_list& chain, const ContactData& contacts,
                          const RunRecord& run, bool count_run, Reporter& reporter, bool announce) {
  if (path.empty()) return;
  RunRecord record = run;
  if (count_run) {
    record.balance = contacts.is_balanced() ? contacts.balance : "none";
    record.masked_beads = masked_beads(contacts);
  }
  const std::string text = quality_report_json(quality_figures(chain, contacts), record);
  OutputFile file;
  if (!file.open(path)) fail(report_open_error(path));
  file.buffer() += text;
  if (!file.finish()) fail("Unable to write the report file " + path + " completely! Is the disk full?\n");
  if (announce) reporter.line("Quality report written to " + printable(path));
}
