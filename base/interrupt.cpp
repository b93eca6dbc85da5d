// The stop request of SIGINT and SIGTERM (see interrupt.h).
#include "base/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "base/output_file.h"

namespace {

std::atomic<int> requested_signal{0};
std::atomic<bool> deferring{false};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

extern "C" void on_signal(int signal) {
  int none = 0;
  if (deferring.load() && requested_signal.compare_exchange_strong(none, signal)) return;
  // Before the annealing, or a second signal: no output is left
  // half-written, and the run ends now.
  remove_live_temporaries();
  ::_exit(128 + signal);
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void defer_interrupts() { deferring.store(true); }

bool stop_requested() { return requested_signal.load(std::memory_order_relaxed) != 0; }

int stop_signal() { return requested_signal.load(std::memory_order_relaxed); }

const char* stop_signal_name() { return stop_signal() == SIGTERM ? "SIGTERM" : "SIGINT"; }

void request_stop(int signal) { requested_signal.store(signal); }
