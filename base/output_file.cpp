// Output files whose write errors are seen (see output_file.h).
#include "base/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  buffer_.reserve(kChunk + 4096);
  return file_ != nullptr;
}

void OutputFile::flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool OutputFile::finish() {
  flush();
  if (std::fflush(file_) != 0) failed_ = true;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool can_open_for_writing(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  // Nothing is there yet (or a link points at nothing): create it as the
  // final open would, following any link, then remove what was created.
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return false;
  ::close(fd);
  char* created = ::realpath(path.c_str(), nullptr);
  if (created != nullptr) {
    ::unlink(created);
    std::free(created);
  }
  return true;
}
