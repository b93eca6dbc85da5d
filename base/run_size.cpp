// The recorded size of the run (see run_size.h).
#include "base/run_size.h"

#include <atomic>

#include "base/number_format.h"

namespace {

// Atomic: the models of an ensemble record their stages from their own threads.
std::atomic<long long> recorded_beads{0};
std::atomic<double> recorded_resolution{0.0};

}  // namespace

void record_run_size(long long beads, double resolution_mb) {
  recorded_beads = beads;
  recorded_resolution = resolution_mb;
}

std::string out_of_memory_message() {
  std::string message = "The run ran out of memory";
  const long long beads = recorded_beads.load();
  if (beads > 0) {
    message += " with ";
    append_int(message, beads);
    message += " beads at " + real_text(recorded_resolution.load()) + " Mb resolution";
  }
  return message + "\n";
}
