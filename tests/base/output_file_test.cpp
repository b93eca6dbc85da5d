// Tests of the output files (base/output_file): a file is replaced whole or
// left with its old bytes, no temporary stays behind, the file keeps its
// mode, write errors are seen, and the writability check neither creates
// anything nor waits on a FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/output_file.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

std::string fresh_dir() { return fs::path(temp_file("", "placeholder")).parent_path().string(); }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool write_text(const std::string& path, const std::string& text) {
  OutputFile file;
  if (!file.open(path)) return false;
  file.buffer() += text;
  return file.finish();
}

// can_open_for_writing in a child process, which is killed when it takes
// more than two seconds: 1 or 0 for its answer, -1 when it waited.
int check_without_waiting(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(can_open_for_writing(path) ? 1 : 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(OutputFile, ReplacesTheFileWholeAndLeavesNoTemporary) {
  const std::string dir = fresh_dir(), path = dir + "/out.txt";
  write_all(path, "old bytes\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_text(path, std::string(200000, 'n') + "\n"));  // more than one buffer's flush
  EXPECT_EQ(read_all(path), std::string(200000, 'n') + "\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"out.txt", "placeholder"}));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  fs::remove_all(dir);
}

TEST(OutputFile, AnAbandonedFileLeavesTheOldBytesOrNothing) {
  const std::string dir = fresh_dir(), old_path = dir + "/old.txt", new_path = dir + "/new.txt";
  write_all(old_path, "old bytes\n");
  for (const std::string& path : {old_path, new_path}) {
    OutputFile file;
    ASSERT_TRUE(file.open(path));
    file.buffer() += std::string(300000, 'x');
    file.flush_if_large();
    // Destroyed without finish(), as when a failure or a stop unwinds the run.
  }
  EXPECT_EQ(read_all(old_path), "old bytes\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"old.txt", "placeholder"}));
  fs::remove_all(dir);
}

// More files at once than any fixed registry would hold (threads of an
// ensemble each write theirs).
TEST(OutputFile, TheRegistryRemovesLiveTemporaries) {
  const std::string dir = fresh_dir();
  constexpr int kFiles = 40;
  std::vector<std::unique_ptr<OutputFile>> files;
  for (int k = 0; k < kFiles; ++k) {
    const std::string path = dir + "/out" + std::to_string(k) + ".txt";
    write_all(path, "old bytes\n");
    files.push_back(std::make_unique<OutputFile>());
    ASSERT_TRUE(files.back()->open(path));
    files.back()->buffer() += std::string(300000, 'x');
    files.back()->flush_if_large();
  }
  EXPECT_EQ(names_in(dir).size(), 2u * kFiles + 1);  // the temporaries are there
  remove_live_temporaries();                         // as the second signal's handler does
  EXPECT_EQ(names_in(dir).size(), kFiles + 1u);
  for (int k = 0; k < kFiles; ++k) EXPECT_EQ(read_all(dir + "/out" + std::to_string(k) + ".txt"), "old bytes\n");
  files.clear();
  fs::remove_all(dir);
}

// A path naming a descriptor already open (/dev/fd/N, as /dev/stdout is) is
// written through it: a log opened for appending keeps its lines, a pipe
// takes the text.
TEST(OutputFile, OpenDescriptorsAreWrittenAsStreams) {
  const std::string dir = fresh_dir(), log = dir + "/log.txt";
  write_all(log, "earlier line\n");
  const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  EXPECT_TRUE(can_open_for_writing("/dev/fd/" + std::to_string(appending)));
  EXPECT_TRUE(write_text("/dev/fd/" + std::to_string(appending), "structure\n"));
  ::close(appending);
  EXPECT_EQ(read_all(log), "earlier line\nstructure\n");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string writing_end = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  EXPECT_TRUE(can_open_for_writing(writing_end));
  EXPECT_TRUE(write_text(writing_end, "through the pipe\n"));
  ::close(pipe_ends[1]);
  char got[64] = {};
  EXPECT_EQ(::read(pipe_ends[0], got, sizeof got - 1), 17);
  EXPECT_STREQ(got, "through the pipe\n");
  EXPECT_FALSE(can_open_for_writing("/dev/fd/" + std::to_string(pipe_ends[0])));  // the reading end
  ::close(pipe_ends[0]);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"log.txt", "placeholder"}));
  fs::remove_all(dir);
}

// A file beside which no temporary can be made (here one of /proc, whose
// directory takes no new file) is refused, not written in place.
TEST(OutputFile, NoTemporaryMeansNoWriteInPlace) {
  const std::string before = read_all("/proc/self/comm");
  EXPECT_FALSE(write_text("/proc/self/comm", "renamed\n"));
  EXPECT_EQ(read_all("/proc/self/comm"), before);
}

TEST(OutputFile, LinksAreWrittenThroughAndWriteErrorsAreSeen) {
  const std::string dir = fresh_dir();
  // A link to a file not yet there: the file is created, the link stays.
  ASSERT_EQ(::symlink("target.txt", (dir + "/link.txt").c_str()), 0);
  ASSERT_TRUE(write_text(dir + "/link.txt", "through\n"));
  EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
  EXPECT_EQ(read_all(dir + "/target.txt"), "through\n");
  if (fs::exists("/dev/full")) {
    ASSERT_EQ(::symlink("/dev/full", (dir + "/full.txt").c_str()), 0);
    EXPECT_FALSE(write_text(dir + "/full.txt", std::string(100000, 'f')));
  }
  EXPECT_FALSE(write_text(dir + "/missing/out.txt", "x"));
  fs::remove_all(dir);
}

TEST(OutputFile, TheWritabilityCheckChangesNothingAndNeverWaits) {
  const std::string dir = fresh_dir();
  write_all(dir + "/present.txt", "old bytes\n");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ::mkdir((dir + "/sub").c_str(), 0700);
  struct Case {
    std::string path;
    int expected;  // 1 writable, 0 not
  };
  const Case cases[] = {
      {dir + "/present.txt", 1}, {dir + "/absent.txt", 1}, {dir + "/fifo", 1},         {"/dev/null", 1},
      {dir + "/sub", 0},         {dir + "/no/such.txt", 0}, {dir + "/present.txt/x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(check_without_waiting(c.path), c.expected);
  }
  EXPECT_EQ(read_all(dir + "/present.txt"), "old bytes\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fifo", "placeholder", "present.txt", "sub"}));
  fs::remove_all(dir);
}
