// Tests of the command line: the scan of the option words into the run
// settings (parse_command_line) and the checks that end a run before any file
// is read (check_settings, through the built tool).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/settings.h"
#include "support/run_binary.h"

namespace {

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
  o << " -pdb=" << s.pdb_path << " -cif=" << s.cif_path << " -table=" << s.table_path << " -chrom=" << s.chrom;
  return o.str();
}

TEST(CommandLine, DefaultsWithoutOptions) {
  Settings expected;
  expected.contacts_path = "none";
  expected.contacts_path2 = "none";
  expected.output_path = "none1";
  expected.output_path2 = "none2";
  expected.output_path3 = "none3";
  expected.length = 0;
  expected.temperature = 10.0;
  expected.rho = 1.0;
  expected.theta1 = 0.7;
  expected.delta0 = 8.0;
  expected.mu1 = 20.0;
  expected.beta = 1.0;
  expected.tau = 1.0;
  expected.phi = 0.1;
  expected.times = 5;
  expected.mu2 = 2.0;
  expected.cost = 0;
  expected.d1 = 8.0;
  expected.resolution = 0.5;
  expected.expansion_index = 0.12;
  expected.fine_temperature = 0.1;
  expected.seed.reset();
  EXPECT_EQ(describe(parse({})), describe(expected));
  // A lone word is the last word: it is never examined.
  EXPECT_EQ(describe(parse({"-t"})), describe(expected));
}

TEST(CommandLine, EveryOptionSetsItsOwnSetting) {
  Settings s = parse({"-i",   "in.txt", "-i2",   "a", "-o",    "out.txt", "-o2", "b",  "-o3",    "c",
                      "-l",   "17",     "-t",    "3.5", "-rho", "1.25",   "-theta1", "0.3", "-delta0", "6",
                      "-mu1", "12",     "-beta", "0.5", "-tau", "2.5",    "-phi", "0.2", "-times", "7",
                      "-mu2", "4.5",    "-cost", "1",   "-d1",  "9",      "-res", "0.1", "-e",     "0.3",
                      "-t2",  "0.05",   "-seed", "42"});
  Settings expected;
  expected.contacts_path = "in.txt";
  expected.contacts_path2 = "a";
  expected.output_path = "out.txt";
  expected.output_path2 = "b";
  expected.output_path3 = "c";
  expected.length = 17;
  expected.temperature = 3.5;
  expected.rho = 1.25;
  expected.theta1 = 0.3;
  expected.delta0 = 6.0;
  expected.mu1 = 12.0;
  expected.beta = 0.5;
  expected.tau = 2.5;
  expected.phi = 0.2;
  expected.times = 7;
  expected.mu2 = 4.5;
  expected.cost = 1;
  expected.d1 = 9.0;
  expected.resolution = 0.1;
  expected.expansion_index = 0.3;
  expected.fine_temperature = 0.05;
  expected.seed = 42;
  EXPECT_EQ(describe(s), describe(expected));
}

// Each case lists the words and the settings that differ from the defaults.
struct ScanCase {
  const char* what;
  std::vector<std::string> words;
  std::function<void(Settings&)> change;
};

TEST(CommandLine, ScanRules) {
  const ScanCase cases[] = {
      {"a value equal to an option word is examined as that option",
       {"-o", "-t", "5"},
       [](Settings& s) {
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
      {"an option word in last place keeps the earlier value", {"-t", "3", "-t"}, [](Settings& s) {
         s.temperature = 3.0;
       }},
      {"the later value wins", {"-i", "a.txt", "-res", "2", "-i", "b.txt", "-res", "0.25"},
       [](Settings& s) {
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
      {"-times 2.9 converts as atoi", {"-times", "2.9"}, [](Settings& s) { s.times = 2; }},
      {"-cost 1.9 converts as atoi", {"-cost", "1.9"}, [](Settings& s) { s.cost = 1; }},
      {"atoi: blanks, sign, digits up to the first other character", {"-l", "  -12abc", "-times", "+3"},
       [](Settings& s) {
         s.length = -12;
         s.times = 3;
       }},
      {"atoi: no leading digits gives 0", {"-times", "abc", "-cost", "x1"}, [](Settings& s) {
         s.times = 0;
         s.cost = 0;
       }},
      {"-t abc converts as atof to 0", {"-t", "abc"}, [](Settings& s) { s.temperature = 0.0; }},
      {"atof: exponent, leading blanks, trailing text, a bare fraction",
       {"-t", "1e2", "-rho", " 2.5", "-phi", "0.75kb", "-res", ".25"},
       [](Settings& s) {
         s.temperature = 100.0;
         s.rho = 2.5;
         s.phi = 0.75;
         s.resolution = 0.25;
       }},
      {"atof: hexadecimal and infinity", {"-mu2", "0x10", "-d1", "inf"}, [](Settings& s) {
         s.mu2 = 16.0;
         s.d1 = std::numeric_limits<double>::infinity();
       }},
      {"-seed takes an integer", {"-seed", "-3"}, [](Settings& s) { s.seed = -3; }},
      {"-seed 0 is a seed, not its absence", {"-seed", "0"}, [](Settings& s) { s.seed = 0; }},
      {"the output paths and the chromosome's name, each its own",
       {"-pdb", "a.pdb", "-cif", "b.cif", "-table", "c.tsv", "-chrom", "chrX", "-seed", "1"},
       [](Settings& s) {
         s.pdb_path = "a.pdb";
         s.cif_path = "b.cif";
         s.table_path = "c.tsv";
         s.chrom = "chrX";
         s.seed = 1;
       }},
      {"-chrom as the last word is never taken", {"-chrom", "chr1", "-chrom"}, [](Settings& s) { s.chrom = "chr1"; }},
      {"-chrom takes the next word as it is", {"-chrom", "chrX", "-res", "1"}, [](Settings& s) {
         s.chrom = "chrX";
         s.resolution = 1.0;
       }},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings expected;
    c.change(expected);
    EXPECT_EQ(describe(parse(c.words)), describe(expected));
  }
}

TEST(CommandLine, NotANumberResolutionIsKept) {
  // The scan itself tests nothing; the check after it rejects the value.
  EXPECT_TRUE(std::isnan(parse({"-res", "nan"}).resolution));
}

struct ToolCase {
  const char* what;
  std::vector<std::string> args;
};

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
    RunResult r = run_tool(c.args, {{"contacts.txt", "0 2000000\n"}});
    EXPECT_EQ(r.out, "you should insert a hic contacts file\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
    EXPECT_FALSE(r.has_file("none1"));
  }
}

TEST(CommandLineTool, ResolutionThatCannotBinIsRejectedBeforeReading) {
  const char* values[] = {"0", "-1", "-0", "inf", "-inf", "nan", "abc"};
  for (const char* res : values) {
    for (bool file_exists : {true, false}) {
      SCOPED_TRACE(std::string("-res ") + res + (file_exists ? ", file present" : ", file missing"));
      std::map<std::string, std::string> files;
      if (file_exists) files["contacts.txt"] = "0 2000000\n";
      RunResult r = run_tool({"-i", "contacts.txt", "-res", res}, files);
      EXPECT_EQ(r.status, 1);
      // One line, not the reader's messages (the file is never opened).
      ASSERT_FALSE(r.out.empty());
      EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      EXPECT_EQ(r.out.find("File :<"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("-res"), std::string::npos) << r.out;
      EXPECT_FALSE(r.has_file("delta_matrix_out"));
      EXPECT_FALSE(r.has_file("none1"));
    }
  }
}

}  // namespace
