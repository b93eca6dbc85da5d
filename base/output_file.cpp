// Output files written whole or not at all (see output_file.h).
#include "base/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"

namespace {

// The registry of live temporaries, read by a signal handler: a list of
// nodes that only grows (a node is reused once free, never released), each
// with its path and a state; the handler removes the paths of live nodes.
// A node's path is complete before it is marked live, and it is marked free
// before its path is overwritten.
enum NodeState : int { kFree, kClaimed, kLive };

}  // namespace

struct TemporaryNode {
  char path[PATH_MAX];
  std::atomic<int> state{kFree};
  TemporaryNode* next = nullptr;
};

namespace {

using Node = TemporaryNode;
std::atomic<Node*> registry_head{nullptr};
static_assert(std::atomic<Node*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

Node* register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return nullptr;
  Node* node = nullptr;
  for (Node* n = registry_head.load(); n != nullptr && node == nullptr; n = n->next) {
    int free = kFree;
    if (n->state.compare_exchange_strong(free, kClaimed)) node = n;
  }
  if (node == nullptr) {
    node = new Node;
    node->state.store(kClaimed);
    node->next = registry_head.load();
    while (!registry_head.compare_exchange_weak(node->next, node)) {
    }
  }
  std::memcpy(node->path, path.c_str(), path.size() + 1);
  node->state.store(kLive);
  return node;
}

void unregister_temporary(Node* node) {
  if (node != nullptr) node->state.store(kFree);
}

// SIGINT and SIGTERM held back on this thread while a temporary is created
// and registered, so that the handler never misses one that exists.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Replaces `path` by the target of the symbolic link it names (a relative
// target read from the link's directory); false when it names no link.
bool follow_link(std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n < 0) return false;
  target[n] = '\0';
  if (target[0] == '/') {
    path = target;
  } else {
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
  }
  return true;
}

// The open descriptor of this process that `path` names (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, or a link to one); -1 when it names none.
int descriptor_named(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
      const std::size_t length = std::strlen(prefix);
      if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
      int fd = 0;
      for (std::size_t k = length; k < path.size(); ++k) {
        if (path[k] < '0' || path[k] > '9' || fd > 100000000) return -1;
        fd = fd * 10 + (path[k] - '0');
      }
      return ::fcntl(fd, F_GETFL) < 0 ? -1 : fd;
    }
    if (!follow_link(path)) return -1;
  }
  return -1;
}

}  // namespace

void fail_unfinished(const std::string& path) {
  fail("Unable to write the output file " + path + " completely! Is the disk full?\n");
}

std::string followed_path(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    if (!follow_link(path)) return path;
  }
  return path;
}

namespace {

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

// The mode a new file gets from open(..., 0666) under the process's umask,
// read once before main starts (and so before any thread): reading the
// umask sets it, which must not happen while other threads create files.
const mode_t new_file_mode = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

}  // namespace

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  unregister_temporary(slot_);
  slot_ = nullptr;
  temporary_.clear();
}

bool OutputFile::open(const std::string& path) {
  abandon();
  failed_ = false;
  buffer_.clear();
  buffer_.reserve(kChunk + 4096);
  const int descriptor = descriptor_named(path);
  if (descriptor >= 0) {
    // A descriptor already open (standard output into a pipe or appended to
    // a log): written as a stream through a copy of it, never truncated,
    // after what the process's own streams hold for it.
    std::fflush(nullptr);
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    file_ = copy < 0 ? nullptr : ::fdopen(copy, "w");
    if (file_ == nullptr && copy >= 0) ::close(copy);
    return file_ != nullptr;
  }
  target_ = followed_path(path);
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
  int fd = -1;
  {
    const SignalsHeld held;
    fd = ::mkstemp(temporary.data());
    if (fd >= 0) slot_ = register_temporary(temporary);
  }
  // No temporary beside it (a directory that cannot be written, no inode
  // left): refused, as writing in place could lose the old file.
  if (fd < 0) return false;
  temporary_ = temporary;
  // The file keeps the mode it had, or takes the one a new file gets.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode);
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
    slot_ = nullptr;
    temporary_.clear();
  }
  abandon();
  return !failed_;
}

bool can_open_for_writing(const std::string& path) {
  const int descriptor = descriptor_named(path);
  if (descriptor >= 0) return (::fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_RDONLY;
  const std::string target = followed_path(path);
  struct stat st;
  const std::string dir = directory_of(target);
  const auto dir_takes_files = [&] {
    struct stat d;
    return ::stat(dir.c_str(), &d) == 0 && S_ISDIR(d.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
  };
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (S_ISFIFO(st.st_mode)) return ::access(target.c_str(), W_OK) == 0;
    // A file is replaced by a temporary made beside it.
    if (S_ISREG(st.st_mode)) return ::access(target.c_str(), W_OK) == 0 && dir_takes_files();
    // A device: opened without waiting, and closed at once.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  // Nothing is there yet: the directory must let a file be created in it.
  return dir_takes_files();
}

void remove_live_temporaries() {
  for (Node* n = registry_head.load(); n != nullptr; n = n->next)
    if (n->state.load() == kLive) ::unlink(n->path);
}
