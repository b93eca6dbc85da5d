// Test support: the built tool run in a directory while the test watches it,
// for what run_tool cannot do: limit its address space before it starts,
// read its standard output as it comes (to signal it at a stage), run
// several side by side.
#pragma once

#include "support/run_binary.h"

#include <sys/types.h>

#include <string>
#include <vector>

class LiveRun {
 public:
  // Starts the tool with `args` in `dir`; with `address_space_bytes` above
  // 0 its address space is limited to that (RLIMIT_AS) before it starts.
  LiveRun(const std::string& dir, const std::vector<std::string>& args, long long address_space_bytes = 0);
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Reads standard output until it holds `text` or the run ends; true when
  // it does (within `seconds`).
  bool wait_for_output(const std::string& text, double seconds = 60.0);
  // Sends `signal` to the run.
  void signal(int signal);
  // Waits for the end; the exit status, or -1 when it did not exit (a
  // signal killed it).
  int wait();

  const std::string& out() const { return out_; }
  // Standard error but for the run's notes (see split_notes).
  std::string err() const {
    std::string rest, notes;
    split_notes(err_, rest, notes);
    return rest;
  }

 private:
  void read_available(bool until_end);
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  bool ended_ = false;
  int status_ = -1;
};
