// Test support: running the built tool (see run_binary.h).
#include "support/run_binary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders the tests made, removed when the test process ends (a test
// may have made one read-only, so every folder is opened up first). A forked
// child that exits normally removes nothing: only the process that made them.
class TempDirs {
 public:
  ~TempDirs() {
    if (getpid() != owner_) return;
    for (const std::string& dir : dirs_) remove_tree(dir);
  }
  std::string make() {
    std::string pattern = (fs::temp_directory_path() / "chromanneal-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.push_back(pattern);
    return pattern;
  }

 private:
  static void remove_tree(const std::string& dir) {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
  }
  pid_t owner_ = getpid();
  std::mutex mutex_;
  std::vector<std::string> dirs_;
};

std::string make_temp_dir() {
  static TempDirs dirs;
  return dirs.make();
}

// A file that cannot be opened yields an empty string, so callers cannot tell it from an empty
// file; has_file can.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string RunResult::file(const std::string& name) const { return slurp(dir + "/" + name); }

bool RunResult::has_file(const std::string& name) const { return fs::exists(dir + "/" + name); }

std::string tool_path() { return CHROMANNEAL_TOOL; }

std::string example_contacts_path() { return CHROMANNEAL_EXAMPLE; }

// Each call makes its own directory, so equal names do not collide.
std::string temp_file(const std::string& contents, const std::string& name) {
  std::string path = make_temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

RunResult run_tool_in(const std::string& dir, const std::vector<std::string>& args) {
  RunResult result;
  result.dir = dir;
  std::string out_path = result.dir + "/.stdout", err_path = result.dir + "/.stderr";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(result.dir.c_str()) != 0) _exit(127);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<std::string> words = {tool_path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out_path);
  split_notes(slurp(err_path), result.err, result.notes);
  fs::remove(out_path);
  fs::remove(err_path);
  // In a sanitized build the tool reports a fault on standard error (a
  // sanitizer's report, a failed check of the standard library); the test
  // that ran it fails with the report, whatever it expects of the run.
  for (const char* mark : {"Sanitizer", "runtime error:", "Assertion '"}) {
    if (result.err.find(mark) != std::string::npos) {
      ADD_FAILURE() << "the tool's fault report:\n" << result.err;
      break;
    }
  }
  return result;
}

void split_notes(const std::string& err, std::string& rest, std::string& notes) {
  rest.clear();
  notes.clear();
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    (err.compare(at, 6, "Note: ") == 0 ? notes : rest).append(err, at, end - at);
    at = end;
  }
}

RunResult run_tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& files) {
  const std::string dir = make_temp_dir();
  for (const auto& [name, contents] : files) {
    fs::path path = fs::path(dir) / name;
    // For "a/b.txt" this creates `a`; for a plain name the parent is `dir`, which already exists,
    // and nothing happens.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  return run_tool_in(dir, args);
}
