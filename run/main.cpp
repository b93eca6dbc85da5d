// The entry point: answer -h, --help and --version, else read the command
// line, choose the pipeline by the resolution, run it and return its status.
// A failure anywhere below ends here: its message is printed and the status is 1.
#include "base/failure.h"
#include "base/output.h"
#include "run/pipelines.h"
#include "run/settings.h"
#include "run/usage.h"

int main(int argc, char** argv) {
  if (has_word(argc, argv, "-h") || has_word(argc, argv, "--help")) {
    print_line(usage_text());
    return 0;
  }
  if (has_word(argc, argv, "--version")) {
    print_line(version_line());
    return 0;
  }
  try {
    const Settings settings = parse_command_line(argc, argv);
    check_settings(settings);
    if (settings.resolution >= kCoarseResolution) return run_single_stage(settings);
    return run_two_stage(settings);
  } catch (const Failure& failure) {
    return report_failure(failure);
  }
}
