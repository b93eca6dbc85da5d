// Tests of the command line: the scan of the option words into the run
// settings (parse_command_line) and the checks that end a run before any file
// is read (check_settings: its failures in-process, then through the built tool).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/failure.h"
#include "run/settings.h"
#include "support/run_binary.h"

namespace {

// The program name fills index 0, so the words start at index 1 as they do in main. The array
// borrows the character data of words, which must stay alive until parse_command_line returns; the
// reference parameter ensures that.
Settings parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"chromanneal"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// Every setting by name, so that a failing comparison shows which one differs
// and a case also proves that no other setting moved.
std::string describe(const Settings& s) {
  std::ostringstream o;
  o.precision(17);
  o << "-i=" << s.contacts_path << " -i2=" << s.contacts_path2 << " -o=" << s.output_path
    << " -o2=" << s.output_path2 << " -o3=" << s.output_path3 << " -l=" << s.length << " -t=" << s.temperature
    << " -rho=" << s.rho << " -theta1=" << s.theta1 << " -delta0=" << s.delta0 << " -mu1=" << s.mu1
    << " -beta=" << s.beta << " -tau=" << s.tau << " -phi=" << s.phi << " -times=" << s.times
    << " -mu2=" << s.mu2 << " -cost=" << s.cost << " -d1=" << s.d1 << " -res=" << s.resolution
    << " -e=" << s.expansion_index << " -t2=" << s.fine_temperature << " -seed=";
  if (s.seed) o << *s.seed;
  else o << "(none)";
  o << " -stages=" << s.stages << " -chrom=" << s.chrom << " -counts=" << s.counts << " -alpha=" << s.alpha
    << " -w0=" << s.w0 << " -report=" << s.report_path << " -pdb=" << s.pdb_path << " -cif=" << s.cif_path
    << " -table=" << s.table_path << " -models=" << s.models << " -threads=" << s.threads
    << " -balance=" << s.balance.value_or("(none)");
  return o.str();
}

// One setting of the record, reached through its member pointer: the
// default it must hold and the value a case expects there.
struct Field {
  // Both setters hide the member's type behind std::function, which lets strings, ints, doubles
  // and the optional seed share one table.
  std::function<void(Settings&)> put_default;
  std::function<void(Settings&)> put_expected;
};

// std::type_identity_t keeps the two values out of template deduction, so T comes from the member
// pointer alone. "none" then converts to std::string and 42 or std::nullopt to the optional seed;
// with plain T parameters the deduced types would conflict.
template <class T>
Field field(T Settings::*member, std::type_identity_t<T> default_value, std::type_identity_t<T> expected) {
  // The lambdas capture by copy because they outlive this call, and its parameters with it.
  return {[member, default_value](Settings& s) { s.*member = default_value; },
          [member, expected](Settings& s) { s.*member = expected; }};
}

// Digits and the dash stay as they are. Every option word in the table has a lower-case letter, so
// its result here differs from the option: "-w0" becomes "-W0".
std::string upper(std::string word) {
  // std::toupper is undefined for negative values other than EOF, which a plain char can hold,
  // hence the cast to unsigned char first.
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// One option word and its value word. The first rows name every option once,
// in the order of the option table; the later ones the number conversions.
struct OptionCase {
  const char* option;
  const char* value;
  Field field;
};

TEST(CommandLine, EachOptionWordSetsItsOwnSetting) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const OptionCase cases[] = {
      {"-i", "in.txt", field(&Settings::contacts_path, "none", "in.txt")},
      {"-i2", "a", field(&Settings::contacts_path2, "none", "a")},
      {"-o", "out.txt", field(&Settings::output_path, "none1", "out.txt")},
      {"-o2", "b", field(&Settings::output_path2, "none2", "b")},
      {"-o3", "c", field(&Settings::output_path3, "none3", "c")},
      {"-l", "17", field(&Settings::length, 0, 17)},
      {"-t", "3.5", field(&Settings::temperature, 10.0, 3.5)},
      {"-rho", "1.25", field(&Settings::rho, 1.0, 1.25)},
      {"-theta1", "0.3", field(&Settings::theta1, 0.7, 0.3)},
      {"-delta0", "6", field(&Settings::delta0, 8.0, 6.0)},
      {"-mu1", "12", field(&Settings::mu1, 20.0, 12.0)},
      {"-beta", "0.5", field(&Settings::beta, 1.0, 0.5)},
      {"-tau", "2.5", field(&Settings::tau, 1.0, 2.5)},
      {"-phi", "0.2", field(&Settings::phi, 0.1, 0.2)},
      {"-times", "7", field(&Settings::times, 5, 7)},
      {"-mu2", "4.5", field(&Settings::mu2, 2.0, 4.5)},
      {"-cost", "1", field(&Settings::cost, 0, 1)},
      {"-d1", "9", field(&Settings::d1, 8.0, 9.0)},
      {"-res", "0.1", field(&Settings::resolution, 0.5, 0.1)},
      {"-e", "0.3", field(&Settings::expansion_index, 0.12, 0.3)},
      {"-t2", "0.05", field(&Settings::fine_temperature, 0.1, 0.05)},
      {"-seed", "42", field(&Settings::seed, std::nullopt, 42)},
      {"-stages", "1", field(&Settings::stages, 2, 1)},
      {"-chrom", "chrX", field(&Settings::chrom, "", "chrX")},
      {"-counts", "1", field(&Settings::counts, 0, 1)},
      {"-alpha", "2", field(&Settings::alpha, 1.0 / 3.0, 2.0)},
      {"-w0", "0.01", field(&Settings::w0, 0.1, 0.01)},
      {"-balance", "ice", field(&Settings::balance, std::optional<std::string>{}, std::optional<std::string>{"ice"})},
      {"-report", "r.json", field(&Settings::report_path, "", "r.json")},
      {"-pdb", "a.pdb", field(&Settings::pdb_path, "", "a.pdb")},
      {"-cif", "b.cif", field(&Settings::cif_path, "", "b.cif")},
      {"-table", "c.tsv", field(&Settings::table_path, "", "c.tsv")},
      {"-models", "3", field(&Settings::models, 1, 3)},
      {"-threads", "0", field(&Settings::threads, 1, 0)},
      // Integers convert as atoi: blanks, a sign, digits up to the first other
      // character; no leading digits give 0.
      {"-times", "2.9", field(&Settings::times, 5, 2)},
      {"-cost", "1.9", field(&Settings::cost, 0, 1)},
      {"-l", "  -12abc", field(&Settings::length, 0, -12)},
      {"-times", "+3", field(&Settings::times, 5, 3)},
      {"-times", "abc", field(&Settings::times, 5, 0)},
      {"-cost", "x1", field(&Settings::cost, 0, 0)},
      {"-seed", "-3", field(&Settings::seed, std::nullopt, -3)},
      {"-seed", "0", field(&Settings::seed, std::nullopt, 0)},  // a seed, not its absence
      // Reals convert as atof: exponent, leading blanks, trailing text, a bare
      // fraction, hexadecimal, infinity; no number gives 0.
      {"-t", "abc", field(&Settings::temperature, 10.0, 0.0)},
      {"-t", "1e2", field(&Settings::temperature, 10.0, 100.0)},
      {"-rho", " 2.5", field(&Settings::rho, 1.0, 2.5)},
      {"-phi", "0.75kb", field(&Settings::phi, 0.1, 0.75)},
      {"-res", ".25", field(&Settings::resolution, 0.5, 0.25)},
      {"-mu2", "0x10", field(&Settings::mu2, 2.0, 16.0)},
      {"-d1", "inf", field(&Settings::d1, 8.0, inf)},
      // Not a number is kept by the scan (the check after it rejects it).
      {"-res", "nan", field(&Settings::resolution, 0.5, std::numeric_limits<double>::quiet_NaN())},
      // -res also takes a unit, in any case; a bare number or other text
      // reads as atof does.
      {"-res", "10kb", field(&Settings::resolution, 0.5, 0.01)},
      {"-res", "10000bp", field(&Settings::resolution, 0.5, 0.01)},
      {"-res", "0.01Mb", field(&Settings::resolution, 0.5, 0.01)},
      {"-res", "250KB", field(&Settings::resolution, 0.5, 0.25)},
      {"-res", "1e4bp", field(&Settings::resolution, 0.5, 0.01)},
      {"-res", "10k", field(&Settings::resolution, 0.5, 10.0)},
      {"-res", "10 kb", field(&Settings::resolution, 0.5, 10.0)},
      {"-res", "kb", field(&Settings::resolution, 0.5, 0.0)},
      // The later words take a number and nothing else.
      {"-seed", "+7", field(&Settings::seed, std::nullopt, 7)},
      {"-seed", "-2147483648", field(&Settings::seed, std::nullopt, -2147483647 - 1)},
      {"-alpha", "0.5e0", field(&Settings::alpha, 1.0 / 3.0, 0.5)},
  };
  const std::string defaults = describe(parse({}));
  for (const OptionCase& c : cases) {
    const std::string option = c.option, value = c.value;
    SCOPED_TRACE(option + " " + value);
    Settings with_default = parse({});
    c.field.put_default(with_default);
    EXPECT_EQ(describe(with_default), defaults) << "the default";
    Settings expected;
    c.field.put_expected(expected);
    const std::string changed = describe(expected);
    EXPECT_EQ(describe(parse({option, value})), changed);
    EXPECT_EQ(describe(parse({option, "0", option, value})), changed) << "the later value wins";
    EXPECT_EQ(describe(parse({option, value, option})), changed) << "the last word is never an option";
    EXPECT_EQ(describe(parse({"foo", "-bar", option, value})), changed) << "unknown words are skipped";
    EXPECT_EQ(describe(parse({option})), defaults) << "a lone word is the last word";
    EXPECT_EQ(describe(parse({upper(option), value})), defaults) << "matched case-sensitively";
    EXPECT_EQ(describe(parse({option + "x", value})), defaults) << "matched whole";
    EXPECT_EQ(describe(parse({"-" + option, value})), defaults) << "a double dash is no option";
  }
}

// Each case lists the words and the settings that differ from the defaults.
struct ScanCase {
  const char* what;
  std::vector<std::string> words;
  // Applied to a default record; an empty lambda states that the words change nothing.
  std::function<void(Settings&)> change;
};

// The scan moves on by one word even after an option has taken its value, so a value can act as an
// option in turn. These cases pin down that overlap, whole-word matching and the last-word rule.
TEST(CommandLine, ScanRules) {
  const ScanCase cases[] = {
      {"a value equal to an option word is examined as that option",
       {"-o", "-t", "5"},
       [](Settings& s) {
         // At "-o" the next word "-t" becomes the path; the scan then stands on "-t" itself, which
         // takes "5". Skipping the value after "-o" would leave the temperature at 10.
         s.output_path = "-t";
         s.temperature = 5.0;
       }},
      {"a value that is an option word is taken, then examined in turn",
       {"-t", "-t", "7"},
       [](Settings& s) { s.temperature = 7.0; }},
      {"the path -i, then -i examined with the next word",
       {"-i", "-i", "data.txt"},
       [](Settings& s) { s.contacts_path = "data.txt"; }},
      {"-i as the last word is never taken", {"data.txt", "-i"}, [](Settings&) {}},
      {"the later value wins, option by option", {"-i", "a.txt", "-res", "2", "-i", "b.txt", "-res", "0.25"},
       [](Settings& s) {
         // Each option keeps its own last value although the pairs are interleaved: "a.txt" gives
         // way to "b.txt" and 2 to 0.25.
         s.contacts_path = "b.txt";
         s.resolution = 0.25;
       }},
      {"-i2 is matched whole, not as -i", {"-i2", "x.txt"}, [](Settings& s) { s.contacts_path2 = "x.txt"; }},
      {"-t2 is matched whole, not as -t", {"-t2", "0.3"}, [](Settings& s) { s.fine_temperature = 0.3; }},
      {"-o2 and -o3 leave -o alone", {"-o2", "p.txt", "-o3", "q.txt"},
       [](Settings& s) {
         s.output_path2 = "p.txt";
         s.output_path3 = "q.txt";
       }},
      {"a prefix of an option word is no option", {"-mu", "3", "-r", "2", "-res2", "4"}, [](Settings&) {}},
      {"capitals and a double dash are skipped", {"-RES", "2", "--res", "3", "-T", "4"}, [](Settings&) {}},
      {"a skipped word's value is examined when it is an option word", {"--res", "-t", "4"},
       [](Settings& s) { s.temperature = 4.0; }},
      {"unknown words are skipped one at a time", {"foo", "bar", "-mu2", "6"}, [](Settings& s) { s.mu2 = 6.0; }},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings expected;
    c.change(expected);
    EXPECT_EQ(describe(parse(c.words)), describe(expected));
  }
}

TEST(CommandLine, TheCommandLineAsAShellWouldTakeItBack) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  };
  const Case cases[] = {
      {{"/usr/local/bin/chromanneal", "-i", "a.mcool::resolutions/10000", "-res", "0.01"},
       "chromanneal -i a.mcool::resolutions/10000 -res 0.01"},
      {{"build/chromanneal", "-i", "my file.txt", "-chrom", "it's", "-o", ""},
       "chromanneal -i 'my file.txt' -chrom 'it'\\''s' -o ''"},
      {{"chromanneal", "-html", "<p>.html", "-t", "$HOME"}, "chromanneal -html '<p>.html' -t '$HOME'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_command_line(static_cast<int>(c.argv.size()), c.argv.data()).command_line, c.line);
  }
}

// The checks after the scan, in-process: the exact message of the failure
// they throw, or none.
struct CheckCase {
  // The words without the program name, which parse adds.
  std::vector<std::string> words;
  const char* message;  // nullptr: the settings pass
};

TEST(CommandLine, CheckSettingsFailsWithItsMessage) {
  const CheckCase cases[] = {
      {{}, "you should insert a hic contacts file\n"},
      {{"-res", "1"}, "you should insert a hic contacts file\n"},
      {{"-i", "none", "-res", "1"}, "you should insert a hic contacts file\n"},
      // The contacts file is checked first.
      {{"-res", "0"}, "you should insert a hic contacts file\n"},
      {{"-i", "c.txt", "-res", "0"}, "The resolution -res must be a positive, finite number of Mb; it is 0\n"},
      {{"-i", "c.txt", "-res", "-1"}, "The resolution -res must be a positive, finite number of Mb; it is -1\n"},
      {{"-i", "c.txt", "-res", "-0"}, "The resolution -res must be a positive, finite number of Mb; it is -0\n"},
      {{"-i", "c.txt", "-res", "inf"}, "The resolution -res must be a positive, finite number of Mb; it is inf\n"},
      {{"-i", "c.txt", "-res", "-inf"}, "The resolution -res must be a positive, finite number of Mb; it is -inf\n"},
      {{"-i", "c.txt", "-res", "nan"}, "The resolution -res must be a positive, finite number of Mb; it is nan\n"},
      {{"-i", "c.txt", "-res", "abc"}, "The resolution -res must be a positive, finite number of Mb; it is 0\n"},
      {{"-i", "c.txt"}, nullptr},
      {{"-i", "c.txt", "-res", "0.001"}, nullptr},
      {{"-i", "c.txt", "-res", "1e-320"}, nullptr},  // the smallest reals are positive
      {{"-i", "c.txt", "-res", "1e300"}, nullptr},
      // The later option words refuse a value word they do not define; the
      // contacts file is still checked first.
      {{"-counts", "2"}, "you should insert a hic contacts file\n"},
      {{"-i", "c.txt", "-counts", "2"}, "The count cost switch -counts must be 0 or 1; it is 2\n"},
      {{"-i", "c.txt", "-counts", "-1"}, "The count cost switch -counts must be 0 or 1; it is -1\n"},
      {{"-i", "c.txt", "-counts", "1.9"}, "The option -counts takes a whole number; it is 1.9\n"},
      {{"-i", "c.txt", "-counts", "yes"}, "The option -counts takes a whole number; it is yes\n"},
      {{"-i", "c.txt", "-models", "2x"}, "The option -models takes a whole number; it is 2x\n"},
      {{"-i", "c.txt", "-threads", ""}, "The option -threads takes a whole number; it is \n"},
      {{"-i", "c.txt", "-stages", " 1"}, "The option -stages takes a whole number; it is  1\n"},
      {{"-i", "c.txt", "-seed", "4294967297"}, "The option -seed takes a whole number; it is 4294967297\n"},
      {{"-i", "c.txt", "-seed", "0x10"}, "The option -seed takes a whole number; it is 0x10\n"},
      {{"-i", "c.txt", "-alpha", "nan"}, "The option -alpha takes a finite number; it is nan\n"},
      {{"-i", "c.txt", "-alpha", "-inf"}, "The option -alpha takes a finite number; it is -inf\n"},
      {{"-i", "c.txt", "-w0", "inf"}, "The option -w0 takes a finite number; it is inf\n"},
      {{"-i", "c.txt", "-w0", "0.1x"}, "The option -w0 takes a finite number; it is 0.1x\n"},
      // The first refused word is named, even when a later one is good.
      {{"-i", "c.txt", "-models", "a", "-threads", "b", "-models", "2"},
       "The option -models takes a whole number; it is a\n"},
      {{"-i", "c.txt", "-counts", "1", "-stages", "1", "-models", "3", "-threads", "0", "-seed", "-5"}, nullptr},
      // Values that could only give garbage or a run without end.
      {{"-i", "c.txt", "-models", "1000"}, nullptr},
      {{"-i", "c.txt", "-models", "2147483647"},
       "The number of models -models must be at most 1000; it is 2147483647\n"},
      {{"-i", "c.txt", "-res", "0.1", "-times", "100000"}, nullptr},
      {{"-i", "c.txt", "-res", "0.1", "-times", "2147483647"},
       "The fine-tuning moves per bead -times must be at most 100000; it is 2147483647\n"},
      {{"-i", "c.txt", "-res", "1", "-times", "2147483647"}, nullptr},  // a one-stage run does not fine-tune
      {{"-i", "c.txt", "-res", "0.1", "-times", "-3"}, nullptr},        // no moves, as ever
      {{"-i", "c.txt", "-d1", "2"}, nullptr},
      {{"-i", "c.txt", "-d1", "inf"}, nullptr},  // no link limit
      {{"-i", "c.txt", "-d1", "1.99"}, "The link limit -d1 must be at least 2; it is 1.99\n"},
      {{"-i", "c.txt", "-d1", "0"}, "The link limit -d1 must be at least 2; it is 0\n"},
      {{"-i", "c.txt", "-d1", "-8"}, "The link limit -d1 must be at least 2; it is -8\n"},
      {{"-i", "c.txt", "-d1", "nan"}, "The link limit -d1 must be at least 2; it is nan\n"},
      // The restraint cost's settings matter with -cost 1 only.
      {{"-i", "c.txt", "-rho", "nan", "-mu1", "nan", "-beta", "inf", "-tau", "nan", "-phi", "-inf"}, nullptr},
      {{"-i", "c.txt", "-cost", "1", "-rho", "1e300", "-theta1", "-1", "-mu1", "1e300", "-phi", "1e-300",
        "-beta", "-1e100", "-tau", "1e100"},
       nullptr},
      {{"-i", "c.txt", "-cost", "1", "-rho", "nan"}, "The far-pair shift -rho must be a finite number with -cost 1; it is nan\n"},
      {{"-i", "c.txt", "-cost", "1", "-rho", "-inf"},
       "The far-pair shift -rho must be a finite number with -cost 1; it is -inf\n"},
      {{"-i", "c.txt", "-cost", "1", "-theta1", "inf"},
       "The delta threshold -theta1 must be a finite number with -cost 1; it is inf\n"},
      {{"-i", "c.txt", "-cost", "1", "-mu1", "0"},
       "The near-pair width -mu1 must be a positive, finite number with -cost 1; it is 0\n"},
      {{"-i", "c.txt", "-cost", "1", "-mu1", "nan"},
       "The near-pair width -mu1 must be a positive, finite number with -cost 1; it is nan\n"},
      {{"-i", "c.txt", "-cost", "1", "-phi", "-1"},
       "The far-pair scale -phi must be a positive, finite number with -cost 1; it is -1\n"},
      {{"-i", "c.txt", "-cost", "1", "-phi", "inf"},
       "The far-pair scale -phi must be a positive, finite number with -cost 1; it is inf\n"},
      {{"-i", "c.txt", "-cost", "1", "-beta", "inf"},
       "The near-pair depth -beta must be a number between -1e+100 and 1e+100 with -cost 1; it is inf\n"},
      {{"-i", "c.txt", "-cost", "1", "-tau", "1e300"},
       "The far-pair height -tau must be a number between -1e+100 and 1e+100 with -cost 1; it is 1e+300\n"},
      // The count cost's settings matter with -counts 1 only.
      {{"-i", "c.txt", "-alpha", "1e300", "-w0", "-1"}, nullptr},
      {{"-i", "c.txt", "-counts", "1", "-alpha", "0", "-w0", "0"}, nullptr},
      {{"-i", "c.txt", "-counts", "1", "-alpha", "3", "-w0", "1e300"}, nullptr},
      {{"-i", "c.txt", "-counts", "1", "-alpha", "1e300"},
       "The count cost's exponent -alpha must be between 0 and 3; it is 1e+300\n"},
      {{"-i", "c.txt", "-counts", "1", "-alpha", "-0.5"},
       "The count cost's exponent -alpha must be between 0 and 3; it is -0.5\n"},
      {{"-i", "c.txt", "-counts", "1", "-w0", "-0.1"},
       "The weight of observed zeros -w0 must be 0 or more; it is -0.1\n"},
  };
  for (const CheckCase& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += " " + w;
    SCOPED_TRACE("chromanneal" + words);
    const Settings settings = parse(c.words);
    try {
      check_settings(settings);
      EXPECT_EQ(c.message, nullptr) << "no failure";
    } catch (const Failure& failure) {
      ASSERT_NE(c.message, nullptr) << failure.message();
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

struct ToolCase {
  const char* what;
  std::vector<std::string> args;
};

// In each case the contacts path keeps or is given the value "none", so the built tool must stop
// with the same message as the in-process check.
TEST(CommandLineTool, MissingContactsPathStopsTheRun) {
  const ToolCase cases[] = {
      {"no arguments at all", {}},
      {"-i as the last word", {"contacts.txt", "-i"}},
      {"-i none", {"-i", "none", "-res", "1"}},
      {"-i without value and a bad -res", {"-res", "0"}},
      {"a differently written -I", {"-I", "contacts.txt"}},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The contacts file is supplied even where no option names it, so the failure comes from the
    // missing path and not from a missing file.
    RunResult r = run_tool(c.args, {{"contacts.txt", "0 2000000\n"}});
    // Comparing the whole output also proves that nothing else was printed before or after the
    // message.
    EXPECT_EQ(r.out, "you should insert a hic contacts file\n");
    EXPECT_EQ(r.status, 1);
    // A completed run without -o leaves both of these files, so their absence shows that the run
    // ended before writing its results.
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
    EXPECT_FALSE(r.has_file("none1"));
  }
}

TEST(CommandLineTool, ResolutionThatCannotBinIsRejectedBeforeReading) {
  const char* values[] = {"0", "-1", "-0", "inf", "-inf", "nan", "abc"};
  for (const char* res : values) {
    // The outcome must be the same with and without the file. A tool that opened the contacts
    // first would give itself away in the missing-file round.
    for (bool file_exists : {true, false}) {
      SCOPED_TRACE(std::string("-res ") + res + (file_exists ? ", file present" : ", file missing"));
      std::map<std::string, std::string> files;
      if (file_exists) files["contacts.txt"] = "0 2000000\n";
      RunResult r = run_tool({"-i", "contacts.txt", "-res", res}, files);
      EXPECT_EQ(r.status, 1);
      // One line, not the reader's messages (the file is never opened).
      ASSERT_FALSE(r.out.empty());
      // The first newline must be the last character, which means exactly one line. The emptiness
      // check above is needed: for empty output, find gives npos and size() - 1 wraps to the same
      // value, so this would pass.
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      // The reader's complaint about a contacts file begins with this text.
      EXPECT_EQ(r.out.find("File :<"), std::string::npos) << r.out;
      // Naming the option tells this failure from the one for a missing contacts path, which is
      // also a single line with status 1.
      EXPECT_NE(r.out.find("-res"), std::string::npos) << r.out;
      EXPECT_FALSE(r.has_file("delta_matrix_out"));
      EXPECT_FALSE(r.has_file("none1"));
    }
  }
}

// Through the built tool: one line, status 1, nothing read or written.
TEST(CommandLineTool, RefusedValuesEndTheRunBeforeReading) {
  struct Case {
    std::vector<std::string> words;
    const char* out;
  };
  const Case cases[] = {
      {{"-counts", "2"}, "The count cost switch -counts must be 0 or 1; it is 2\n"},
      {{"-models", "4x"}, "The option -models takes a whole number; it is 4x\n"},
      {{"-counts", "1", "-alpha", "nan"}, "The option -alpha takes a finite number; it is nan\n"},
      {{"-counts", "1", "-alpha", "1e300"}, "The count cost's exponent -alpha must be between 0 and 3; it is 1e+300\n"},
      {{"-cost", "1", "-mu1", "nan"},
       "The near-pair width -mu1 must be a positive, finite number with -cost 1; it is nan\n"},
      {{"-d1", "0"}, "The link limit -d1 must be at least 2; it is 0\n"},
      {{"-models", "2147483647"}, "The number of models -models must be at most 1000; it is 2147483647\n"},
      {{"-res", "0.1", "-times", "2147483647"},
       "The fine-tuning moves per bead -times must be at most 100000; it is 2147483647\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = {"-i", "missing.txt", "-seed", "1"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = run_tool(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
  }
}

}  // namespace
