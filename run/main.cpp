// The entry point: answer -h, --help and --version, else read the command
// line (its notes on standard error; a run without -seed draws one and names
// it), run its plan (run/driver.h) and return its status (130 or 143 when
// SIGINT or SIGTERM stopped it; see base/interrupt.h). A failure anywhere
// below ends here: its message is printed and the status is 1; so does an
// allocation or a thread the system refuses, with the run's size in its
// message.
#include <new>
#include <system_error>

#include "base/failure.h"
#include "base/interrupt.h"
#include "base/output.h"
#include "base/run_size.h"
#include "lattice/random.h"
#include "run/notes.h"
#include "run/output_paths.h"
#include "run/driver.h"
#include "run/settings.h"
#include "run/uri_resolution.h"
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
    Settings settings = parse_command_line(argc, argv);
    take_uri_resolution(settings, sets_resolution(argc, argv));
    print_notes(word_notes(argc, argv));
    check_settings(settings);
    check_output_paths(settings.contacts_path, output_paths(settings));
    // A run without -seed says how to repeat it.
    if (!settings.seed) {
      settings.seed = drawn_seed();
      print_notes({seed_note(*settings.seed)});
    }
    print_notes(cost_notes(settings));
    install_interrupt_handlers();
    return run(settings);
  } catch (const Failure& failure) {
    return report_failure(failure);
  } catch (const std::bad_alloc&) {
    return report_failure(Failure(out_of_memory_message()));
  } catch (const std::system_error& error) {
    // A thread the system cannot start (the reader's inflating thread) is
    // short of memory too; any other refusal of the system is named.
    if (error.code() == std::errc::resource_unavailable_try_again || error.code() == std::errc::not_enough_memory)
      return report_failure(Failure(out_of_memory_message()));
    return report_failure(Failure(std::string("The run failed: ") + error.what() + "\n"));
  }
}
