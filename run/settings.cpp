// The one scan of the command line (see settings.h).
#include "run/settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/number_format.h"
#include "restraints/balancing.h"
#include "run/run_inputs.h"

namespace {

// atoi as the C library implements it: strtol narrowed to int.
int to_integer(const char* word) { return static_cast<int>(std::strtol(word, nullptr, 10)); }

double to_real(const char* word) { return std::atof(word); }

// Reads `value`, the value word of option `word`, by `kind` into a field.
void read_value(OptionKind, const char*, const char* value, std::string& field, Settings&) { field = value; }

void read_value(OptionKind, const char*, const char* value, int& field, Settings&) { field = to_integer(value); }

void read_value(OptionKind, const char*, const char* value, std::optional<int>& field, Settings&) {
  field = to_integer(value);
}

void read_value(OptionKind, const char*, const char* value, double& field, Settings&) { field = to_real(value); }

void read_value(OptionKind, const char*, const char* value, std::optional<std::string>& field, Settings&) {
  field = value;
}

// Applies option `word` with value `value`; false when `word` is no option.
bool apply_option(Settings& s, const char* word, const char* value) {
#define CHROMANNEAL_SCAN_SECTION(title)
#define CHROMANNEAL_SCAN(option, field, type, kind, shown_kind, default_value, shown, meaning) \
  if (std::strcmp(word, option) == 0) {                                                       \
    read_value(OptionKind::kind, option, value, s.field, s);                                  \
    return true;                                                                              \
  }
  CHROMANNEAL_OPTIONS(CHROMANNEAL_SCAN_SECTION, CHROMANNEAL_SCAN)
#undef CHROMANNEAL_SCAN
#undef CHROMANNEAL_SCAN_SECTION
  return false;
}

}  // namespace

Settings parse_command_line(int argc, const char* const* argv) {
  Settings settings;
  // The last word is never examined as an option word; every examined word,
  // values included, is compared with the options in turn.
  for (int i = 1; i + 1 < argc; ++i) apply_option(settings, argv[i], argv[i + 1]);
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i];
    if (i == 0) word = word.substr(word.rfind('/') + 1);
    if (i > 0) settings.command_line += ' ';
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789-_.,/:=+@%") == std::string::npos;
    if (plain) {
      settings.command_line += word;
      continue;
    }
    settings.command_line += '\'';
    for (char c : word) settings.command_line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    settings.command_line += '\'';
  }
  return settings;
}

void check_settings(const Settings& settings) {
  if (settings.contacts_path == "none") fail("you should insert a hic contacts file\n");
  double res = settings.resolution;
  if (!(res > 0.0) || std::isinf(res)) {
    fail("The resolution -res must be a positive, finite number of Mb; it is " + real_text(res) + "\n");
  }
  if (settings.models < 1) {
    std::string message = "The number of models -models must be 1 or more; it is ";
    append_int(message, settings.models);
    fail(message + "\n");
  }
  if (settings.threads < 0) {
    std::string message = "The number of threads -threads must be 0 (one per core) or more; it is ";
    append_int(message, settings.threads);
    fail(message + "\n");
  }
  const bool expanding = expands(settings);
  auto temperature = [](double t, const char* what) {
    if (t >= 0.0 && std::isfinite(t)) return;
    fail(std::string(what) + " must be a finite number of 0 or more; it is " + real_text(t) + "\n");
  };
  temperature(settings.temperature, "The start temperature -t");
  if (expanding) temperature(settings.fine_temperature, "The fine-tuning temperature -t2");
  const double delta0 = settings.delta0;
  if (!(delta0 >= kMinDelta0 && delta0 <= kMaxDelta0)) {
    fail("The contact distance -delta0 must lie between " + real_text(kMinDelta0) + " and " + real_text(kMaxDelta0) +
         "; it is " + real_text(delta0) + "\n");
  }
  const double e = settings.expansion_index;
  if (expanding && !(e > 0.0 && e <= kMaxExpansionIndex)) {
    fail("The expansion index -e must be above 0 and at most " + real_text(kMaxExpansionIndex) + "; it is " +
         real_text(e) + "\n");
  }
  const double mu2 = settings.mu2;
  if (!(mu2 > 0.0) || std::isinf(mu2)) {
    fail("The spread of the delta matrix -mu2 must be a positive, finite number; it is " + real_text(mu2) + "\n");
  }
  if (settings.stages != 1 && settings.stages != 2) {
    std::string message = "The number of stages -stages must be 1 or 2; it is ";
    append_int(message, settings.stages);
    fail(message + "\n");
  }
  if (settings.balance && balance_method(*settings.balance) == nullptr)
    fail("The balancing -balance must be " + balance_words() + "; it is " + *settings.balance + "\n");
}

bool expands(const Settings& settings) { return settings.stages == 2 && settings.resolution < kCoarseResolution; }

CostSettings Settings::cost_settings() const {
  CostSettings c;
  c.delta0 = delta0;
  c.theta1 = theta1;
  c.mu1 = mu1;
  c.rho = rho;
  c.beta = beta;
  c.phi = phi;
  c.tau = tau;
  c.alpha = alpha;
  c.w0 = w0;
  return c;
}

ModelSettings Settings::model_settings(int bead_count) const {
  ModelSettings m;
  m.lattice_size = 5 * bead_count;
  m.temperature = temperature;
  m.d1 = d1;
  m.expansion_index = expansion_index;
  return m;
}
