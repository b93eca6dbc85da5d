// The plain grammar (see plain_format.h). Every line is parsed as the stream
// extraction of reals would parse it and the largest number of the file is
// tracked; the bead count of a resolution is that number divided by its bin
// size, plus one.
//
// Conditions of our own (a line with one number, a negative position, a number
// that a 32-bit integer cannot hold, a position beyond the last bin) are
// reported after the whole file has been checked for empty rows, so that an
// empty row keeps its own message wherever it stands.
#include "restraints/plain_format.h"

#include "base/failure.h"
#include "restraints/number_parser.h"
#include "restraints/reader_messages.h"

namespace {

constexpr double kLargestCount = 4294967295.0;

// A third number as a count: its whole part, 0 below 0, saturated.
std::uint32_t line_count(double third) {
  if (!(third > 0.0)) return 0;
  if (third >= kLargestCount) return UINT32_MAX;
  return static_cast<std::uint32_t>(third);
}

class PlainLines {
 public:
  PlainLines(Binnings& binnings, const std::string& path) : binnings_(binnings), path_(path) {}

  void line(const char* begin, const char* end) {
    ++line_number_;
    double values[3] = {0.0, 0.0, 0.0};  // the first three numbers
    long long count = 0;
    const char* p = begin;
    double v;
    while (parse_real(p, end, &v, &p)) {
      if (count < 3) values[count] = v;
      ++count;
      if (v >= largest_ && !too_large_) {
        if (v < kInt32Limit) {
          largest_ = static_cast<int>(v);
        } else {
          binnings_.defer_all(file_prefix(path_) + "has a number too large for a 32-bit integer" + on_line(line_number_));
          too_large_ = true;
        }
      }
    }
    if (count == 0) fail(file_prefix(path_) + "has an empty row\n");
    if (binnings_.all_failed()) return;
    if (count == 1) {
      binnings_.defer_all(file_prefix(path_) + "has only one number" + on_line(line_number_));
      return;
    }
    if (values[0] < 0.0 || values[1] < 0.0) {
      binnings_.defer_all(file_prefix(path_) + "has a negative position" + on_line(line_number_));
      return;
    }
    binnings_.add_positions(values[0], values[1], count >= 3 ? line_count(values[2]) : 1, line_number_);
  }

  std::vector<ContactReading> finish() {
    std::vector<ContactReading> readings;
    readings.reserve(binnings_.size());
    for (std::size_t i = 0; i < binnings_.size(); ++i)
      readings.push_back(binnings_.finish(i, static_cast<double>(largest_) / binnings_.bin_size(i) + 1.0));
    return readings;
  }

 private:
  Binnings& binnings_;
  const std::string& path_;
  long long line_number_ = 0;
  int largest_ = 0;
  bool too_large_ = false;
};

}  // namespace

std::vector<ContactReading> read_plain_lines(TextLines& lines, Binnings& binnings, const std::string& path) {
  PlainLines grammar(binnings, path);
  lines.each([&grammar](const char* begin, const char* end) { grammar.line(begin, end); });
  return grammar.finish();
}
