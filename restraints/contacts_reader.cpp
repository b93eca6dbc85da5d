// The contacts reader (see contacts_reader.h). One pass over the file in large
// chunks: every line is parsed as the stream extraction of reals would parse
// it, the largest number of the file is tracked, and each line's bin pair goes
// into a hash set per resolution, so memory grows with the distinct pairs,
// not the lines.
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
#include "base/failure.h"
#include "base/memory.h"
#include "base/number_format.h"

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

// The bins of one resolution: its pairs (when kept), its highest bin and the
// first failure of its own.
struct Binning {
  Binning(double size, bool keep) : bin_size(size), keep_pairs(keep) {}
  double bin_size;
  bool keep_pairs;
  int highest_bin = 0;
  long long highest_bin_line = 0;
  bool any_pair = false;
  std::string deferred;
  PairSet pairs;
};

class Reader {
 public:
  Reader(const std::vector<ReadingRequest>& requests, const std::string& path) : path_(path) {
    binnings_.reserve(requests.size());
    for (const ReadingRequest& r : requests) binnings_.emplace_back(r.resolution * 1000000.0, r.keep_pairs);
  }

  std::vector<ContactReading> run() {
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) fail(file_prefix(path_) + "open error\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(file, std::fclose);

    // Not zeroed: only the bytes read are touched.
    std::size_t size = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t kept = 0;  // bytes of an unfinished line at the start of the buffer
    for (;;) {
      if (kept == size) {
        std::unique_ptr<char[]> larger(new char[2 * size]);
        std::memcpy(larger.get(), buffer.get(), kept);
        buffer = std::move(larger);
        size *= 2;
      }
      std::size_t got = std::fread(buffer.get() + kept, 1, size - kept, file);
      if (got == 0) {
        if (std::ferror(file)) fail(file_prefix(path_) + "open error\n");
        break;
      }
      const char* start = buffer.get();
      const char* end = buffer.get() + kept + got;
      for (;;) {
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        if (newline == nullptr) break;
        line(start, newline);
        start = newline + 1;
      }
      kept = static_cast<std::size_t>(end - start);
      std::memmove(buffer.get(), start, kept);
    }
    // A last line without a newline is read like any other; the newline that
    // ends the last line does not start a further line.
    if (kept > 0) line(buffer.get(), buffer.get() + kept);
    std::vector<ContactReading> readings;
    readings.reserve(binnings_.size());
    for (Binning& binning : binnings_) readings.push_back(finish(binning));
    return readings;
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
        else defer_all(file_prefix(path_) + "has a number too large for a 32-bit integer" + on_line(line_number_), true);
      }
    }
    if (count == 0) fail(file_prefix(path_) + "has an empty row\n");
    if (waiting_ == binnings_.size()) return;  // every resolution has failed already
    if (count == 1) {
      defer_all(file_prefix(path_) + "has only one number" + on_line(line_number_));
      return;
    }
    if (first < 0.0 || second < 0.0) {
      defer_all(file_prefix(path_) + "has a negative position" + on_line(line_number_));
      return;
    }
    for (Binning& binning : binnings_) {
      if (!binning.deferred.empty()) continue;
      const double bin_a = first / binning.bin_size + 1.0;
      const double bin_b = second / binning.bin_size + 1.0;
      if (!(bin_a < kInt32Limit) || !(bin_b < kInt32Limit)) {
        defer(binning, file_prefix(path_) + "has a position whose bin number a 32-bit integer cannot hold" +
                           on_line(line_number_));
        continue;
      }
      const int a = static_cast<int>(bin_a);
      const int b = static_cast<int>(bin_b);
      const int high = std::max(a, b);
      if (high > binning.highest_bin) {
        binning.highest_bin = high;
        binning.highest_bin_line = line_number_;
      }
      if (a == b) continue;
      binning.any_pair = true;
      if (!binning.keep_pairs) continue;
      const std::uint64_t low = static_cast<std::uint64_t>(std::min(a, b) - 1);
      binning.pairs.insert((low << 32) | static_cast<std::uint64_t>(high - 1));
    }
  }

  // The first failure of a resolution is the one it reports.
  void defer(Binning& binning, std::string message) {
    if (!binning.deferred.empty()) return;
    binning.deferred = std::move(message);
    ++waiting_;
  }
  void defer_all(const std::string& message, bool stop_largest = false) {
    for (Binning& binning : binnings_) defer(binning, message);
    if (stop_largest) too_large_ = true;
  }

  ContactReading finish(Binning& binning) {
    ContactReading reading;
    if (!binning.deferred.empty()) {
      reading.failure = std::move(binning.deferred);
      return reading;
    }
    const double beads = static_cast<double>(largest_) / binning.bin_size + 1.0;
    if (!(beads < kInt32Limit)) {
      reading.failure = file_prefix(path_) + "gives more beads at this resolution than a 32-bit integer can count\n";
      return reading;
    }
    ContactData& data = reading.data;
    data.bead_count = static_cast<int>(beads);
    if (binning.highest_bin > data.bead_count) {
      reading.failure = file_prefix(path_) + "has a position beyond the last bin" + on_line(binning.highest_bin_line);
      return reading;
    }
    data.any_pair = binning.any_pair;
    std::vector<std::uint64_t> keys = binning.pairs.sorted_keys();
    binning.pairs = PairSet();
    data.pairs.reserve(keys.size());
    for (std::uint64_t k : keys) data.pairs.emplace_back(static_cast<int>(k >> 32), static_cast<int>(k & 0xffffffffu));
    return reading;
  }

  const std::string& path_;
  long long line_number_ = 0;
  int largest_ = 0;
  bool too_large_ = false;
  std::vector<Binning> binnings_;
  std::size_t waiting_ = 0;  // resolutions that have failed
};

}  // namespace

ContactData ContactReading::take() {
  if (!failure.empty()) fail(failure);
  return std::move(data);
}

std::vector<ContactReading> read_contacts_once(const std::string& path, const std::vector<ReadingRequest>& requests) {
  return Reader(requests, path).run();
}

ContactData read_contacts(double resolution, const std::string& path) {
  return read_contacts_once(path, {ReadingRequest{resolution, true}})[0].take();
}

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
