// The entry point: read the command line, choose the pipeline by the
// resolution, run it and return its status.
#include "run/pipelines.h"
#include "run/settings.h"

int main(int argc, char** argv) {
  const Settings settings = parse_command_line(argc, argv);
  check_settings(settings);
  if (settings.resolution >= kCoarseResolution) return run_single_stage(settings);
  return run_two_stage(settings);
}
