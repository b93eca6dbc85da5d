// The recorded size of the run (see run_size.h).
#include "base/run_size.h"

#include "base/number_format.h"

namespace {

long long recorded_beads = 0;
double recorded_resolution = 0.0;

}  // namespace

void record_run_size(long long beads, double resolution_mb) {
  recorded_beads = beads;
  recorded_resolution = resolution_mb;
}

std::string out_of_memory_message() {
  std::string message = "The run ran out of memory";
  if (recorded_beads > 0) {
    message += " with ";
    append_int(message, recorded_beads);
    message += " beads at " + real_text(recorded_resolution) + " Mb resolution";
  }
  return message + "\n";
}
