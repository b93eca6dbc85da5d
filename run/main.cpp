// The entry point: read the command line, choose the pipeline by the
// resolution, run it and return its status. A failure anywhere below ends
// here: its message is printed and the status is 1.
#include "base/failure.h"
#include "run/pipelines.h"
#include "run/settings.h"

int main(int argc, char** argv) {
  try {
    const Settings settings = parse_command_line(argc, argv);
    check_settings(settings);
    if (settings.resolution >= kCoarseResolution) return run_single_stage(settings);
    return run_two_stage(settings);
  } catch (const Failure& failure) {
    return report_failure(failure);
  }
}
