// The one scan of the command line (see settings.h).
#include "run/settings.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/number_format.h"
#include "base/printable.h"
#include "restraints/contact_data.h"
#include "restraints/balancing.h"
#include "run/run_inputs.h"

namespace {

// atoi as the C library implements it: strtol narrowed to int.
int to_integer(const char* word) { return static_cast<int>(std::strtol(word, nullptr, 10)); }

// Text with no leading number gives 0, so "-res abc" reaches check_settings as 0 and is refused
// there. atof also accepts "inf" and "nan", so the checks on real values have to deal with both.
double to_real(const char* word) { return std::atof(word); }

// Remembers the first value word an option refuses.
void refuse(Settings& s, const char* word, const char* value, const char* what) {
  if (s.refused.empty()) s.refused = std::string("The option ") + word + " takes " + what + "; it is " + value + "\n";
}

// A whole number and nothing else ([+-]digits) within int, or nothing.
std::optional<int> whole_number(const char* value) {
  const char* digits = value + (*value == '+' || *value == '-');
  if (*digits < '0' || *digits > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(value, &end, 10);
  if (*end != '\0' || errno == ERANGE || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(n);
}

// The number of a word as strtod reads it when it takes the whole word, or nothing.
std::optional<double> whole_real(const char* value, const char** rest = nullptr) {
  char* end = nullptr;
  const double x = std::strtod(value, &end);
  if (end == value || std::isspace(static_cast<unsigned char>(*value))) return std::nullopt;
  if (rest != nullptr) *rest = end;
  else if (*end != '\0') return std::nullopt;
  return x;
}

// -res: a number and a unit (bp, kb or Mb, in any case) in Mb; else as atof reads it.
double resolution_of(const char* value) {
  const char* unit = nullptr;
  const std::optional<double> x = whole_real(value, &unit);
  if (x && std::isfinite(*x)) {
    auto is = [unit](const char* name) { return strcasecmp(unit, name) == 0; };
    if (is("bp")) return *x / 1e6;
    if (is("kb")) return *x / 1e3;
    if (is("mb")) return *x;
  }
  return to_real(value);
}

// Reads `value`, the value word of option `word`, by `kind` into a field.
void read_value(OptionKind, const char*, const char* value, std::string& field, Settings&) { field = value; }

// An integer value word as its kind reads it; nothing when it is refused.
std::optional<int> integer_of(OptionKind kind, const char* word, const char* value, Settings& s) {
  if (kind != OptionKind::whole) return to_integer(value);
  const std::optional<int> n = whole_number(value);
  if (!n) refuse(s, word, value, "a whole number");
  return n;
}

void read_value(OptionKind kind, const char* word, const char* value, int& field, Settings& s) {
  if (const std::optional<int> n = integer_of(kind, word, value, s)) field = *n;
}

void read_value(OptionKind kind, const char* word, const char* value, std::optional<int>& field, Settings& s) {
  if (const std::optional<int> n = integer_of(kind, word, value, s)) field = *n;
}

void read_value(OptionKind kind, const char* word, const char* value, double& field, Settings& s) {
  if (kind == OptionKind::resolution) {
    field = resolution_of(value);
  } else if (kind == OptionKind::finite) {
    const std::optional<double> x = whole_real(value);
    if (x && std::isfinite(*x)) field = *x;
    else refuse(s, word, value, "a finite number");
  } else {
    field = to_real(value);
  }
}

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

// Ends the run, naming the setting `what`, its `range` and its value, unless
// the value lies in [least, most] (NaN never does).
void require_within(double value, double least, double most, const char* what, const std::string& range) {
  if (value >= least && value <= most) return;
  fail(std::string(what) + " must be " + range + "; it is " + real_text(value) + "\n");
}

// The same for an integer setting and its greatest value.
void require_at_most(int value, int most, const char* what) {
  if (value <= most) return;
  std::string message = std::string(what) + " must be at most ";
  append_int(message, most);
  message += "; it is ";
  append_int(message, value);
  fail(message + "\n");
}

// The bounds beyond which a run could only give garbage or never end (see
// check_settings in settings.h).
void check_bounds(const Settings& s, bool expanding) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double largest = std::numeric_limits<double>::max();
  require_at_most(s.models, kMaxModels, "The number of models -models");
  if (expanding) require_at_most(s.times, kMaxTimes, "The fine-tuning moves per bead -times");
  require_within(s.d1, kMinLinkLimit, inf, "The link limit -d1", "at least " + real_text(kMinLinkLimit));
  if (s.cost == 1) {
    const std::string finite = "a finite number with -cost 1";
    const std::string positive = "a positive, finite number with -cost 1";
    const std::string height = "a number between -" + real_text(kMaxCostHeight) + " and " +
                               real_text(kMaxCostHeight) + " with -cost 1";
    require_within(s.rho, -largest, largest, "The far-pair shift -rho", finite);
    require_within(s.theta1, -largest, largest, "The delta threshold -theta1", finite);
    require_within(s.mu1, std::numeric_limits<double>::min(), largest, "The near-pair width -mu1", positive);
    require_within(s.phi, std::numeric_limits<double>::min(), largest, "The far-pair scale -phi", positive);
    require_within(s.beta, -kMaxCostHeight, kMaxCostHeight, "The near-pair depth -beta", height);
    require_within(s.tau, -kMaxCostHeight, kMaxCostHeight, "The far-pair height -tau", height);
  }
  if (s.counts == 1) {
    require_within(s.alpha, 0.0, kMaxAlpha, "The count cost's exponent -alpha",
                   "between 0 and " + real_text(kMaxAlpha));
    require_within(s.w0, 0.0, largest, "The weight of observed zeros -w0", "0 or more");
    require_within(s.nucleus, 0.0, largest, "The nucleus radius -nucleus", "0 (a compact chain's) or more");
  }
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
  if (!settings.refused.empty()) fail(settings.refused);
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
  const bool expanding = expands(settings) || expands_genome(settings);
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
  if (settings.counts != 0 && settings.counts != 1) {
    std::string message = "The count cost switch -counts must be 0 or 1; it is ";
    append_int(message, settings.counts);
    fail(message + "\n");
  }
  if (settings.delta_file != 0 && settings.delta_file != 1) {
    std::string message = "The delta matrix file switch -deltafile must be 0 or 1; it is ";
    append_int(message, settings.delta_file);
    fail(message + "\n");
  }
  if (names_genome(settings.chrom) && settings.counts != 1) {
    fail("-chrom " + printable(settings.chrom) +
         " folds several chromosomes together on their counts: it needs -counts 1\n");
  }
  if (settings.balance && balance_method(*settings.balance) == nullptr)
    fail("The balancing -balance must be " + balance_words() + "; it is " + *settings.balance + "\n");
  check_bounds(settings, expanding);
}

bool expands_genome(const Settings& settings) {
  return settings.stages == 2 && settings.resolution < kGenomeCoarseResolution && names_genome(settings.chrom);
}

bool writes_delta_matrix(const Settings& settings) { return settings.counts != 1 || settings.delta_file == 1; }

bool expands(const Settings& settings) {
  // A genome folds in one stage at -res.
  return settings.stages == 2 && settings.resolution < kCoarseResolution && !names_genome(settings.chrom);
}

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
  c.nucleus = nucleus;
  return c;
}

// The lattice grows with the chain: 100 beads give an edge of 500. The temperature and d1 set here
// are only the starting values when -counts is 1, as build_and_anneal then replaces both.
ModelSettings Settings::model_settings(int bead_count) const {
  ModelSettings m;
  m.lattice_size = 5 * bead_count;
  m.temperature = temperature;
  m.d1 = d1;
  m.expansion_index = expansion_index;
  return m;
}
