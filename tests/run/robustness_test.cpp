// Tests through the built tool of the runs that must end cleanly: every bad
// option value and every output path that would overwrite the input or
// another output is one line and status 1 before any work, and leaves the
// files as they were; values the runs handle stay accepted and end; two
// runs writing one path leave one run's whole file; a run out of address
// space ends with one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/input_files.h"
#include "support/live_run.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"

namespace fs = std::filesystem;

namespace {

// 11 beads at 0.5 Mb, 21 at 0.25 Mb.
const std::string kContacts = "0 1000000\n500000 2500000\n1200000 5000000\n3000000 4000000\n";

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(Robustness, BadValuesAndConflictingPathsEndBeforeAnyWork) {
  struct Case {
    std::vector<std::string> args;  // after -i c.txt -seed 1
    std::string message;            // the whole of standard output
  };
  const std::string t = "The start temperature -t must be a finite number of 0 or more; it is ";
  const std::string t2 = "The fine-tuning temperature -t2 must be a finite number of 0 or more; it is ";
  const std::string d0 = "The contact distance -delta0 must lie between 1e-06 and 1e+100; it is ";
  const std::string e = "The expansion index -e must be above 0 and at most 100000; it is ";
  const std::string mu2 = "The spread of the delta matrix -mu2 must be a positive, finite number; it is ";
  const Case cases[] = {
      {{"-t", "-5"}, t + "-5\n"},
      {{"-t", "inf"}, t + "inf\n"},
      {{"-t", "nan"}, t + "nan\n"},
      {{"-cost", "1", "-t", "-1"}, t + "-1\n"},
      {{"-res", "0.25", "-t2", "-0.5"}, t2 + "-0.5\n"},
      {{"-res", "0.25", "-t2", "inf"}, t2 + "inf\n"},
      {{"-delta0", "0"}, d0 + "0\n"},
      {{"-delta0", "1e-10"}, d0 + "1e-10\n"},
      {{"-delta0", "-8"}, d0 + "-8\n"},
      {{"-delta0", "1e160"}, d0 + "1e+160\n"},
      {{"-delta0", "nan"}, d0 + "nan\n"},
      {{"-res", "0.25", "-e", "1e12"}, e + "1e+12\n"},
      {{"-res", "0.25", "-e", "inf"}, e + "inf\n"},
      {{"-res", "0.25", "-e", "nan"}, e + "nan\n"},
      {{"-res", "0.25", "-e", "0"}, e + "0\n"},
      {{"-res", "0.25", "-e", "-1"}, e + "-1\n"},
      {{"-mu2", "nan"}, mu2 + "nan\n"},
      {{"-mu2", "0"}, mu2 + "0\n"},
      {{"-mu2", "-2"}, mu2 + "-2\n"},
      {{"-mu2", "inf"}, mu2 + "inf\n"},
      {{"-stages", "3"}, "The number of stages -stages must be 1 or 2; it is 3\n"},
      {{"-balance", "kr"}, "The balancing -balance must be none, weights, ice, fit, KR, VC, VC_SQRT or SCALE; it is kr\n"},
      {{"-counts", "1", "-balance", ""}, "The balancing -balance must be none, weights, ice, fit, KR, VC, VC_SQRT or SCALE; it is \n"},
      {{"-counts", "1", "-res", "0.001", "-balance", "fit"},
       "-balance fit fits chromosomes of at most 2048 beads; this one has 5001 at 1 kb: a coarser -res, or -balance "
       "ice\n"},
      {{"-counts", "1", "-balance", "weights"},
       "File :< c.txt >stores no weight column to balance its counts by: -balance weights needs a balanced cooler "
       "file (cooler balance); -balance ice balances them here\n"},
      // Four contacts: every bin has fewer than 10 nonzero pixels.
      {{"-counts", "1", "-balance", "ice"},
       "File :< c.txt >leaves no bead with a weight under -balance ice at 0.5 Mb resolution: there is nothing to "
       "fold\n"},
      // The checks come in their order: -t before -delta0 before -mu2.
      {{"-mu2", "0", "-delta0", "0", "-t", "-1"}, t + "-1\n"},
      {{"-mu2", "0", "-delta0", "0"}, d0 + "0\n"},
      // Outputs that would overwrite the input or each other.
      {{"-o", "c.txt"}, "The output of -o (c.txt) is the contacts file: the run would overwrite its input\n"},
      {{"-o", "sub/../c.txt"},
       "The output of -o (sub/../c.txt) is the contacts file: the run would overwrite its input\n"},
      {{"-o", "link.txt"}, "The output of -o (link.txt) is the contacts file: the run would overwrite its input\n"},
      {{"-o", "delta_matrix_out"}, "The outputs of delta_matrix_out and -o are the same file (delta_matrix_out)\n"},
      {{"-o", "./sub/../delta_matrix_out", "-res", "0.25"},
       "The outputs of delta_matrix_out and -o are the same file (./sub/../delta_matrix_out)\n"},
      {{"-report", "out.txt"}, "The outputs of -o and -report are the same file (out.txt)\n"},
      {{"-report", "c.txt"}, "The output of -report (c.txt) is the contacts file: the run would overwrite its input\n"},
      // An ensemble's numbered files and its summary are outputs too.
      {{"-o", "c", "-i", "c.1", "-models", "2"},
       "The output of -o (model 1) (c.1) is the contacts file: the run would overwrite its input\n"},
      {{"-models", "2", "-pdb", "out.2.txt"}, "The outputs of -pdb and -o (model 2) are the same file (out.2.txt)\n"},
      {{"-models", "3", "-res", "0.25", "-cif", "out.ensemble.tsv"},
       "The outputs of -cif and the ensemble summary are the same file (out.ensemble.tsv)\n"},
      {{"-models", "2", "-report", "out.1.txt"},
       "The outputs of -report and -o (model 1) are the same file (out.1.txt)\n"},
      // Found without listing every model's names: a link there already, a
      // model of a huge ensemble.
      {{"-models", "9"}, "The output of -o (model 7) (out.7.txt) is the contacts file: the run would overwrite its input\n"},
      {{"-models", "1000", "-o", "big.txt", "-cif", "big.999.txt"},
       "The outputs of -cif and -o (model 999) are the same file (big.999.txt)\n"},
      // A link to a file not there yet names the file it would make.
      {{"-o", "new.txt", "-pdb", "dangling.pdb"}, "The outputs of -o and -pdb are the same file (dangling.pdb)\n"},
      {{"-models", "2", "-pdb", "dangling.tsv"},
       "The outputs of -pdb and the ensemble summary are the same file (out.ensemble.tsv)\n"},
      // The contacts file read as the delta matrix's would be overwritten.
      {{"-i", "delta_matrix_out"},
       "The output of delta_matrix_out (delta_matrix_out) is the contacts file: the run would overwrite its input\n"},
      // Two stages whose 500 kb stage holds one bead name the way out.
      {{"-i", "small.txt", "-res", "0.1"},
       "File :< small.txt >gives a single bead at 0.5 Mb, the first stage of a two-stage run at 0.1 Mb: there is "
       "nothing to fold there; -stages 1 folds at 0.1 Mb in one stage\n"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& w : c.args) trace += w + " ";
    SCOPED_TRACE(trace);
    const std::string dir = fs::path(temp_file(kContacts, "c.txt")).parent_path().string();
    std::ofstream(dir + "/out.txt") << "old structure\n";
    std::ofstream(dir + "/delta_matrix_out") << "old delta\n";
    std::ofstream(dir + "/small.txt") << "100 200\n300 400\n";
    std::ofstream(dir + "/c.1") << kContacts;
    fs::create_directory(dir + "/sub");
    fs::create_symlink("c.txt", dir + "/link.txt");
    fs::create_symlink("c.txt", dir + "/out.7.txt");
    fs::create_symlink("new.txt", dir + "/dangling.pdb");
    fs::create_symlink("out.ensemble.tsv", dir + "/dangling.tsv");
    std::vector<std::string> args = {"-i", "c.txt", "-seed", "1", "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
    // Every file keeps its bytes; nothing new is left.
    EXPECT_EQ(file_bytes(dir + "/c.txt"), kContacts);
    EXPECT_EQ(file_bytes(dir + "/c.1"), kContacts);
    EXPECT_EQ(file_bytes(dir + "/out.txt"), "old structure\n");
    EXPECT_EQ(file_bytes(dir + "/delta_matrix_out"), "old delta\n");
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"c.1", "c.txt", "dangling.pdb", "dangling.tsv", "delta_matrix_out", "link.txt",
                                        "out.7.txt", "out.txt", "small.txt", "sub"}));
    fs::remove_all(dir);
  }
}

TEST(Robustness, ValuesTheRunsHandleStayAcceptedAndEnd) {
  struct Case {
    std::vector<std::string> args;
    std::size_t lines;  // of the structure file
  };
  const Case cases[] = {
      {{"-t", "0"}, 11},
      {{"-t", "0", "-cost", "1"}, 11},
      {{"-t", "1e300"}, 11},
      {{"-delta0", "1e-6"}, 11},
      {{"-delta0", "1e100"}, 11},
      {{"-mu2", "1e-300"}, 11},
      {{"-res", "0.25", "-t2", "0"}, 21},
      {{"-res", "0.25", "-e", "1e5"}, 21},
      {{"-res", "0.25", "-e", "1e-300"}, 21},
      {{"-res", "1", "-e", "0", "-t2", "-1"}, 6},  // a single stage reads neither
      {{"-res", "0.25", "-stages", "1"}, 21},
      {{"-res", "0.5", "-stages", "1"}, 11},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& w : c.args) trace += w + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"-i", "c.txt", "-seed", "1", "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool(args, {{"c.txt", kContacts}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(line_count(r.file("out.txt")), c.lines);
    EXPECT_EQ(r.out.find("Cooling ended"), std::string::npos) << r.out;
  }
}

// -stages 1 below 0.5 Mb folds at the target resolution in one stage and
// writes the fine-structure layout; two stages at 0.5 Mb and 1 Mb are as before.
TEST(Robustness, OneStageBelowHalfAMegabaseWritesTheFineLayout) {
  RunResult one =
      run_tool({"-i", "c.txt", "-seed", "3", "-o", "out.txt", "-res", "0.25", "-stages", "1"}, {{"c.txt", kContacts}});
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_NE(one.out.find("Target resolution: 0.25 Mb. A structure with 21 beads will be generated.\n"),
            std::string::npos);
  EXPECT_NE(one.out.find("250 kb structure has been generated\n"), std::string::npos);
  EXPECT_EQ(one.out.find("500 kb"), std::string::npos);
  std::istringstream in(one.file("out.txt"));
  int k = 0;
  for (std::string line; std::getline(in, line); ++k) {
    const std::string index = std::to_string(k);
    ASSERT_EQ(line.compare(0, index.size() + 8, index + "        "), 0) << line;
    std::istringstream fields(line.substr(index.size() + 8));
    double x, y, z;
    ASSERT_TRUE(fields >> x >> y >> z) << line;
    // The chain of one stage lies on lattice points.
    EXPECT_EQ(x, static_cast<long>(x));
  }
  EXPECT_EQ(k, 21);
  // The delta matrix is the 21-bead one.
  EXPECT_EQ(line_count(one.file("delta_matrix_out")), 21u);

  // A yeast chromosome from the cooler library's test data, at its own 10 kb.
  RunResult yeast = run_tool({"-i", cooler_test_file("yeast.10kb.cool"), "-chrom", "chrIV", "-res", "0.01", "-stages",
                              "1", "-seed", "2", "-o", "iv.txt"});
  ASSERT_EQ(yeast.status, 0) << yeast.out;
  EXPECT_NE(yeast.out.find("A structure with 154 beads will be generated."), std::string::npos) << yeast.out;
  EXPECT_EQ(line_count(yeast.file("iv.txt")), 154u);
  EXPECT_EQ(yeast.file("iv.txt").rfind("0        ", 0), 0u);

  RunResult big = run_tool({"-i", example_contacts_path(), "-res", "0.001", "-stages", "1"});
  EXPECT_EQ(big.status, 1);
  EXPECT_EQ(big.out, "File :< " + example_contacts_path() +
                         " >gives 249222 beads at 0.001 Mb resolution: -stages 1 folds at most 10000 beads (its dense "
                         "matrices grow with the square of the bead count); leave out -stages 1\n");
  EXPECT_FALSE(big.has_file("delta_matrix_out"));
}

// A FIFO without a reader: the check before the work does not wait on it;
// the structure goes into it once a reader comes.
TEST(Robustness, AFifoOutputIsNotWaitedOnBeforeTheWork) {
  const std::string dir = fs::path(temp_file(kContacts, "c.txt")).parent_path().string();
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  LiveRun run(dir, {"-i", "c.txt", "-seed", "1", "-res", "0.25", "-o", "fifo"});
  ASSERT_TRUE(run.wait_for_output("Fine-tuning is done.", 20.0)) << run.out();
  std::ifstream reader(dir + "/fifo", std::ios::binary);
  std::ostringstream text;
  text << reader.rdbuf();
  EXPECT_EQ(run.wait(), 0) << run.out();
  EXPECT_EQ(line_count(text.str()), 21u);
  fs::remove_all(dir);
}

// Standard output given as an output path is written as a stream: appended
// to a log opened so (its earlier lines kept, the structure after the
// run's lines), or into a pipe.
TEST(Robustness, StandardOutputAsAnOutputIsAStream) {
  const std::string dir = fs::path(temp_file(kContacts, "c.txt")).parent_path().string();
  const RunResult plain = run_tool({"-i", "c.txt", "-seed", "1", "-o", "s.txt", "-table", "t.tsv"}, {{"c.txt", kContacts}});
  ASSERT_EQ(plain.status, 0) << plain.out;
  std::ofstream(dir + "/log.txt") << "earlier line\n";
  const std::string tool = "cd " + dir + " && " + tool_path() + " -i c.txt -seed 1";
  EXPECT_EQ(command_output(tool + " -o /dev/stdout >> log.txt; echo $?"), "0\n");
  // The file comes where it is written: before the run's last line.
  const std::size_t last = plain.out.rfind('\n', plain.out.size() - 2) + 1;
  const auto with = [&](const std::string& file) { return plain.out.substr(0, last) + file + plain.out.substr(last); };
  EXPECT_EQ(file_bytes(dir + "/log.txt"), "earlier line\n" + with(plain.file("s.txt")));
  EXPECT_EQ(command_output(tool + " -o s.txt -table /dev/stdout | cat"), with(plain.file("t.tsv")));
  fs::remove_all(dir);
}

// Files take the mode the umask gives (here 0600), also those that an
// ensemble's threads write side by side.
TEST(Robustness, FilesTakeTheModeOfTheUmask) {
  const mode_t before = ::umask(077);
  const RunResult r = run_tool({"-i", "c.txt", "-seed", "1", "-o", "s.txt", "-models", "8", "-threads", "8", "-table",
                                "t.tsv", "-pdb", "m.pdb"},
                               {{"c.txt", kContacts}});
  ::umask(before);
  ASSERT_EQ(r.status, 0) << r.out;
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(r.dir)) {
    if (e.path().filename() == "c.txt") continue;
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(fs::status(e.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ++files;
  }
  EXPECT_EQ(files, 1 + 8 + 8 + 1 + 1);  // delta matrix, structures, tables, summary, PDB
}

// Two runs writing the same -o at the same moment leave one run's whole
// file, never a mix; alone, each writes its own bytes.
TEST(Robustness, ConcurrentWritersLeaveOneWholeFile) {
  const std::vector<std::string> seeds = {"5", "6"};
  std::vector<std::string> alone;
  for (const std::string& seed : seeds) {
    RunResult r = run_tool({"-i", example_contacts_path(), "-res", "0.01", "-seed", seed, "-o", "s.txt"});
    ASSERT_EQ(r.status, 0);
    alone.push_back(r.file("s.txt"));
  }
  ASSERT_NE(alone[0], alone[1]);
  for (int attempt = 0; attempt < 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::string dir = fs::path(temp_file("", "placeholder")).parent_path().string();
    std::vector<std::unique_ptr<LiveRun>> runs;
    for (const std::string& seed : seeds)
      runs.push_back(std::make_unique<LiveRun>(
          dir, std::vector<std::string>{"-i", example_contacts_path(), "-res", "0.01", "-seed", seed, "-o", "s.txt"}));
    for (auto& run : runs) EXPECT_EQ(run->wait(), 0);
    const std::string text = file_bytes(dir + "/s.txt");
    EXPECT_TRUE(text == alone[0] || text == alone[1]) << "a mixed file of " << text.size() << " bytes";
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"delta_matrix_out", "placeholder", "s.txt"}));
    fs::remove_all(dir);
  }
}

// Under an address-space limit the run that cannot have its matrices ends
// with one line naming its size, status 1, nothing on standard error.
TEST(Robustness, RunningOutOfMemoryIsOneLine) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  const std::string dir = fs::path(temp_file("", "placeholder")).parent_path().string();
  // 4,985 beads: two dense matrices of 199 MB each, in a space of 256 MB.
  LiveRun run(dir, {"-i", example_contacts_path(), "-res", "0.05", "-stages", "1", "-seed", "1", "-o", "s.txt"},
              256LL << 20);
  EXPECT_EQ(run.wait(), 1);
  const std::string last = "The run ran out of memory with 4985 beads at 0.05 Mb resolution\n";
  ASSERT_GE(run.out().size(), last.size());
  EXPECT_EQ(run.out().substr(run.out().size() - last.size()), last) << run.out();
  EXPECT_EQ(line_count(run.out()), 3u) << run.out();  // the two progress lines before it
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"placeholder"}));
  fs::remove_all(dir);
}

// Under any address-space limit a run reading a gzip file (whose inflating
// thread needs a stack of its own) either completes or ends with the one
// line, never aborts: limits rising by 2 MB from above the tool's size up to the first that
// suffices pass the loader's failure (status 127, not the tool's), the
// thread that cannot start and the allocations that fail.
TEST(Robustness, NoAddressSpaceLimitMakesTheRunAbort) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  std::ifstream in(example_contacts_path(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string contacts = fs::path(temp_file(gzip_member(text.str()), "c.gz")).string();
  int out_of_memory = 0, complete = 0;
  // Below the tool's own size plus 2 MB the kernel may not map it at all
  // (the exec ends in a signal before the loader runs): from there.
  const long long first = 2 * (static_cast<long long>(fs::file_size(tool_path()) >> 21) + 2);
  for (long long mb = first; mb <= 256 && complete == 0; mb += 2) {
    SCOPED_TRACE(mb);
    const std::string dir = fs::path(temp_file("", "placeholder")).parent_path().string();
    LiveRun run(dir, {"-i", contacts, "-res", "1", "-seed", "1", "-o", "s.txt"}, mb << 20);
    const int status = run.wait();
    if (status == 127) continue;  // the loader could not map the libraries
    EXPECT_EQ(run.err(), "");
    if (status == 0) {
      ++complete;
      EXPECT_EQ(line_count(file_bytes(dir + "/s.txt")), 250u);
    } else {
      EXPECT_EQ(status, 1);
      const std::string last = run.out().substr(run.out().rfind('\n', run.out().size() - 2) + 1);
      EXPECT_EQ(last.rfind("The run ran out of memory", 0), 0u) << run.out();
      ++out_of_memory;
      EXPECT_FALSE(fs::exists(dir + "/s.txt"));
    }
    fs::remove_all(dir);
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(complete, 0);
}

// An ensemble whose threads the system cannot all start (each needs a stack
// of its own; 64 stacks do not fit in 96 MB) ends with the one line and
// status 1 once the models already begun have ended (their structure files
// whole), never aborts. (-models is at most 1,000: a larger one is refused
// before the work, see settings_test.)
TEST(Robustness, EnsemblesBeyondTheSystemsLimitsEndWithTheMemoryLine) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  std::string contacts;  // 22 beads at 1 Mb (bins 0 to 21)
  for (int i = 1; i <= 19; ++i) contacts += std::to_string(i * 1000000) + " " + std::to_string((i + 2) * 1000000) + "\n";
  const std::string path = temp_file(contacts);
  struct Case {
    const char* models;
    const char* threads;
    long long limit_mb;
  };
  for (const Case& c : {Case{"64", "64", 96}}) {
    SCOPED_TRACE(c.models);
    const std::string dir = fs::path(temp_file("", "placeholder")).parent_path().string();
    LiveRun run(dir, {"-i", path, "-res", "1", "-models", c.models, "-threads", c.threads, "-seed", "1", "-o", "s.txt"},
                c.limit_mb << 20);
    EXPECT_EQ(run.wait(), 1);
    const std::string last = "The run ran out of memory with 22 beads at 1 Mb resolution\n";
    ASSERT_GE(run.out().size(), last.size());
    EXPECT_EQ(run.out().substr(run.out().size() - last.size()), last) << run.out();
    EXPECT_EQ(run.err(), "");
    for (const std::string& name : names_in(dir)) {
      if (name.rfind("s.", 0) != 0) continue;
      EXPECT_EQ(line_count(file_bytes(dir + "/" + name)), 22u) << name;
    }
    fs::remove_all(dir);
  }
}
