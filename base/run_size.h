// The size of the run in progress, as the run records it (bead count and
// resolution), so that a failure that knows nothing of the run, such as an
// allocation that the system refuses, can still name it in its message.
#pragma once

#include <string>

// Records that the run now works with `beads` beads at `resolution_mb` Mb.
void record_run_size(long long beads, double resolution_mb);

// The one line an exhausted memory ends the run with: "The run ran out of
// memory with N beads at R Mb resolution\n" (without the size while none
// has been recorded).
std::string out_of_memory_message();
