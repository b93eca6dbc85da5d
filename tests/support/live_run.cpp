// The watched run of the tool (see live_run.h).
#include "support/live_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/run_binary.h"

// Forks: the child enters `dir`, points its standard output and error at two pipes and becomes the
// tool, while the parent returns at once with the read ends. Failures in the child show up as exit
// status 126 (limit) or 127 (directory or exec).
LiveRun::LiveRun(const std::string& dir, const std::vector<std::string>& args, long long address_space_bytes) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // process.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    // Set in the child, so the test process keeps its own limit; execv preserves it for the tool.
    if (address_space_bytes > 0) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(address_space_bytes);
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    std::vector<std::string> words = {tool_path()};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into `words`, which must not change before execv.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; while one stayed open, reading would never meet end
  // of file.
  out_fd_ = out[0];
  err_fd_ = err[0];
}

LiveRun::~LiveRun() {
  // A run already reaped is not signalled, since its process id may belong to another process by
  // then.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// With `until_end` this blocks until both pipes close; without it, it polls once for at most 1 ms
// and reads each ready pipe once. Both pipes are drained together, so the tool cannot stall on a
// full one while the other is being read.
void LiveRun::read_available(bool until_end) {
  struct pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* into[2] = {&out_, &err_};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, until_end ? -1 : 1) <= 0) return;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      // poll ignores entries with a negative descriptor. Only the local copy changes; the
      // destructor still closes the real one.
      if (n <= 0) fds[k].fd = -1;
      else into[k]->append(buffer, static_cast<std::size_t>(n));
    }
    if (!until_end) return;
  }
}

bool LiveRun::wait_for_output(const std::string& text, double seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Searches everything read so far, so a text split between two reads is still found.
  while (out_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    int status = 0;
    // A successful waitpid reaps the child, so the status is stored here and `ended_` keeps wait()
    // and the destructor from waiting again. Output still in the pipes is drained before the last
    // search.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      read_available(true);
      return out_.find(text) != std::string::npos;
    }
    read_available(false);
  }
  return true;
}

void LiveRun::signal(int signal) { ::kill(pid_, signal); }

int LiveRun::wait() {
  if (!ended_) {
    // Drained before waitpid, because a tool blocked on a full pipe would never exit.
    read_available(true);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}
