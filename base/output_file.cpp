// Output files written whole or not at all (see output_file.h).
#include "base/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The registry of live temporaries, in static storage so that a signal
// handler can read it: a slot's path is complete before the slot is marked
// used, and the slot is freed before the path is overwritten.
constexpr int kSlots = 16;
char slot_paths[kSlots][PATH_MAX];
std::atomic<bool> slot_used[kSlots];

int register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slot_used[i].load()) continue;
    std::memcpy(slot_paths[i], path.c_str(), path.size() + 1);
    slot_used[i].store(true);
    return i;
  }
  return -1;
}

void unregister_temporary(int slot) {
  if (slot >= 0) slot_used[slot].store(false);
}

// `path` with its symbolic links followed (also a link to a file that does
// not exist yet): the file that writing through `path` reaches.
std::string followed(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    target[n] = '\0';
    if (target[0] == '/') {
      path = target;
    } else {
      const std::size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
  return path;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  unregister_temporary(slot_);
  slot_ = -1;
  temporary_.clear();
}

bool OutputFile::open(const std::string& path) {
  abandon();
  failed_ = false;
  buffer_.clear();
  buffer_.reserve(kChunk + 4096);
  target_ = followed(path);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a FIFO cannot be replaced: it is written as it is.
    file_ = std::fopen(target_.c_str(), "w");
    return file_ != nullptr;
  }
  // A present file that cannot be written stays refused, as writing it in
  // place would be.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return false;
  std::string temporary = directory_of(target_) + "/." + name_of(target_) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    // No temporary beside it (a directory that cannot be written): the file
    // itself, if it can be, is written in place.
    file_ = std::fopen(target_.c_str(), "w");
    return file_ != nullptr;
  }
  temporary_ = temporary;
  slot_ = register_temporary(temporary_);
  // The file keeps the mode it had, or takes the one a new file gets.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    ::close(fd);
    abandon();
    return false;
  }
  return true;
}

void OutputFile::flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool OutputFile::finish() {
  if (file_ == nullptr) return false;
  flush();
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (!temporary_.empty() && !failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) failed_ = true;
  if (!failed_) {
    unregister_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
  }
  abandon();
  return !failed_;
}

bool can_open_for_writing(const std::string& path) {
  const std::string target = followed(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return ::access(target.c_str(), W_OK) == 0;
    // A device: opened without waiting, and closed at once.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  // Nothing is there yet: the directory must let a file be created in it.
  const std::string dir = directory_of(target);
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void remove_live_temporaries() {
  for (int i = 0; i < kSlots; ++i)
    if (slot_used[i].load()) ::unlink(slot_paths[i]);
}
