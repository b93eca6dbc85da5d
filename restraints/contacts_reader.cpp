// The contacts reader (see contacts_reader.h). One pass over the file in large
// chunks: every line is parsed as the stream extraction of reals would parse
// it, the largest number of the file is tracked, and each line's bin pair goes
// into a hash set, so memory grows with the distinct pairs, not the lines.
//
// Conditions of our own (a line with one number, a negative position, a number
// that a 32-bit integer cannot hold, a position beyond the last bin) are
// reported after the whole file has been checked for empty rows, so that an
// empty row keeps its own message wherever it stands.
#include "restraints/contacts_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "restraints/number_parser.h"
#include "run/fatal.h"
#include "run/memory.h"
#include "run/number_format.h"

namespace {

constexpr double kInt32Limit = 2147483648.0;  // 2^31: first value a 32-bit int cannot hold

// Open-addressing set of bin pairs packed as (a << 32) | b with a < b; b >= 1,
// so the key 0 never occurs and marks an empty slot.
class PairSet {
 public:
  PairSet() : slots_(1024, 0) {}
  void insert(std::uint64_t key) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (slots_[i] != 0) {
      if (slots_[i] == key) return;
      i = (i + 1) & mask;
    }
    slots_[i] = key;
    if (++count_ * 2 > slots_.size()) grow();
  }
  std::vector<std::uint64_t> sorted_keys() const {
    std::vector<std::uint64_t> keys;
    keys.reserve(count_);
    for (std::uint64_t k : slots_)
      if (k != 0) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    return keys;
  }

 private:
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key ^ (key >> 29));
  }
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    count_ = 0;
    for (std::uint64_t k : old)
      if (k != 0) insert(k);
  }
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

std::string file_prefix(const std::string& path) { return "File :< " + path + " >"; }

std::string on_line(long long line) {
  std::string text = " on line ";
  append_int(text, line);
  return text + "\n";
}

class Reader {
 public:
  Reader(double resolution, const std::string& path) : bin_size_(resolution * 1000000.0), path_(path) {}

  ContactData run() {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) fail(file_prefix(path_) + "open error\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(file, std::fclose);

    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;  // bytes of an unfinished line at the start of the buffer
    for (;;) {
      if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
      std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
      if (got == 0) {
        if (std::ferror(file)) fail(file_prefix(path_) + "open error\n");
        break;
      }
      const char* start = buffer.data();
      const char* end = buffer.data() + kept + got;
      for (;;) {
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        if (newline == nullptr) break;
        line(start, newline);
        start = newline + 1;
      }
      kept = static_cast<std::size_t>(end - start);
      std::memmove(buffer.data(), start, kept);
    }
    // A last line without a newline is read like any other; the newline that
    // ends the last line does not start a further line.
    if (kept > 0) line(buffer.data(), buffer.data() + kept);
    return finish();
  }

 private:
  void line(const char* begin, const char* end) {
    ++line_number_;
    double first = 0.0, second = 0.0;
    long long count = 0;
    const char* p = begin;
    double v;
    while (parse_real(p, end, &v, &p)) {
      ++count;
      if (count == 1) first = v;
      else if (count == 2) second = v;
      if (v >= largest_ && !too_large_) {
        if (v < kInt32Limit) largest_ = static_cast<int>(v);
        else defer(file_prefix(path_) + "has a number too large for a 32-bit integer" + on_line(line_number_), true);
      }
    }
    if (count == 0) fail(file_prefix(path_) + "has an empty row\n");
    if (!deferred_.empty()) return;
    if (count == 1) {
      defer(file_prefix(path_) + "has only one number" + on_line(line_number_));
      return;
    }
    if (first < 0.0 || second < 0.0) {
      defer(file_prefix(path_) + "has a negative position" + on_line(line_number_));
      return;
    }
    double bin_a = first / bin_size_ + 1.0;
    double bin_b = second / bin_size_ + 1.0;
    if (!(bin_a < kInt32Limit) || !(bin_b < kInt32Limit)) {
      defer(file_prefix(path_) + "has a position whose bin number a 32-bit integer cannot hold" + on_line(line_number_));
      return;
    }
    int a = static_cast<int>(bin_a);
    int b = static_cast<int>(bin_b);
    int high = std::max(a, b);
    if (high > highest_bin_) {
      highest_bin_ = high;
      highest_bin_line_ = line_number_;
    }
    if (a == b) return;
    std::uint64_t low = static_cast<std::uint64_t>(std::min(a, b) - 1);
    pairs_.insert((low << 32) | static_cast<std::uint64_t>(high - 1));
  }

  void defer(std::string message, bool stop_largest = false) {
    if (deferred_.empty()) deferred_ = std::move(message);
    if (stop_largest) too_large_ = true;
  }

  ContactData finish() {
    if (!deferred_.empty()) fail(deferred_);
    double beads = static_cast<double>(largest_) / bin_size_ + 1.0;
    if (!(beads < kInt32Limit)) {
      fail(file_prefix(path_) + "gives more beads at this resolution than a 32-bit integer can count\n");
    }
    ContactData data;
    data.bead_count = static_cast<int>(beads);
    if (highest_bin_ > data.bead_count) {
      fail(file_prefix(path_) + "has a position beyond the last bin" + on_line(highest_bin_line_));
    }
    std::vector<std::uint64_t> keys = pairs_.sorted_keys();
    data.pairs.reserve(keys.size());
    for (std::uint64_t k : keys) data.pairs.emplace_back(static_cast<int>(k >> 32), static_cast<int>(k & 0xffffffffu));
    return data;
  }

  double bin_size_;
  const std::string& path_;
  long long line_number_ = 0;
  int largest_ = 0;
  bool too_large_ = false;
  int highest_bin_ = 0;
  long long highest_bin_line_ = 0;
  std::string deferred_;
  PairSet pairs_;
};

}  // namespace

ContactData read_contacts(double resolution, const std::string& path) { return Reader(resolution, path).run(); }

Matrix dense_contact_matrix(const ContactData& data, const std::string& path) {
  double n = data.bead_count;
  // The contact matrix and the delta matrix built from it, rows included.
  if (!fits_in_memory(2.0 * n * (n * 8.0 + 32.0))) {
    std::string message = file_prefix(path) + "gives ";
    append_int(message, data.bead_count);
    message += " beads at this resolution: their matrices would not fit in memory\n";
    fail(message);
  }
  Matrix m(static_cast<std::size_t>(data.bead_count), std::vector<double>(static_cast<std::size_t>(data.bead_count), 0.0));
  for (auto [a, b] : data.pairs) {
    m[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = 1.0;
    m[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = 1.0;
  }
  return m;
}

Matrix read_correlation(double resolution, const std::string& path) {
  return dense_contact_matrix(read_contacts(resolution, path), path);
}
