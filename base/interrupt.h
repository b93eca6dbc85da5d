// Interrupts of a run. Before the annealing (reading, the delta matrix) a
// SIGINT or SIGTERM ends the process at once: there is no structure yet.
// From the annealing on, the first one asks the run to stop at its next
// check (the loops of the annealing, the expansion and the fine-tuning read
// the request), so that it can write the structure of that moment whole; a
// second one ends the process at once. Ending at once removes every output
// file still being written, and the status is 128 + the signal's number.
#pragma once

// Installs the handlers of SIGINT and SIGTERM (a signal ends the run at once).
void install_interrupt_handlers();

// From now on the first signal only asks to stop (the annealing begins).
void defer_interrupts();

// True once a first SIGINT or SIGTERM has arrived. A relaxed atomic read:
// loops read it every thousand trials or so.
bool stop_requested();

// The signal that asked to stop (0 when none did).
int stop_signal();

// Its name, "SIGINT" or "SIGTERM".
const char* stop_signal_name();

// Asks to stop as a signal `signal` would (for tests of the loops).
void request_stop(int signal);
