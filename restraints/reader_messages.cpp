// The reader's shared wording (see reader_messages.h).
#include "restraints/reader_messages.h"

#include "base/number_format.h"

namespace {

constexpr std::size_t kListedNames = 25;

// "a, b, c" for at most the first 25 names, then " and N more".
std::string name_list(const std::vector<std::string>& names) {
  // A file without chromosomes gives "none", so the brackets around the list in both chromosome
  // messages never stand empty.
  if (names.empty()) return "none";
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  // With 27 names the first 25 are joined and " and 2 more" follows; with exactly 25 nothing is
  // appended.
  if (names.size() > kListedNames) {
    text += " and ";
    append_int(text, static_cast<long long>(names.size() - kListedNames));
    text += " more";
  }
  return text;
}

}  // namespace

std::string file_prefix(const std::string& path) { return "File :< " + path + " >"; }

// The text ends in a newline, so it has to be the last piece of a message.
std::string on_line(long long line) {
  std::string text = " on line ";
  append_int(text, line);
  return text + "\n";
}

// The names appear in the order the caller passes them, neither sorted nor stripped of duplicates.
std::string unknown_chromosome(const std::string& path, const std::string& name, const std::vector<std::string>& names) {
  return file_prefix(path) + "has no chromosome " + name + " (its chromosomes: " + name_list(names) + ")\n";
}

std::string chromosome_twice(const std::string& path, const std::string& name) {
  return file_prefix(path) + "is read for chromosome " + name + " twice: -chrom names each chromosome once\n";
}

std::string several_chromosomes(const std::string& path, const std::vector<std::string>& names) {
  return file_prefix(path) + "holds several chromosomes (" + name_list(names) + "): choose one with -chrom\n";
}

std::string no_cooler_group(const std::string& path, const std::string& group, const std::vector<std::string>& groups) {
  return file_prefix(path) + "has no cooler at ::" + (group.empty() ? "/" : group) + " (its coolers: " +
         name_list(groups) + ")\n";
}

std::string no_cooler_file(const std::string& path, const std::string& file) {
  return file_prefix(path) + "names a group of a cooler file, but " + file + " is no cooler file\n";
}

std::string several_coolers(const std::string& path, const std::vector<std::string>& groups) {
  return file_prefix(path) + "holds several coolers: choose one as FILE::GROUP (its coolers: " + name_list(groups) +
         ")\n";
}

std::string no_resolution_dividing(const std::string& path, long long wanted, const std::vector<long long>& stored) {
  std::string message = file_prefix(path) + "has no resolution that divides ";
  append_int(message, wanted);
  message += " bp (it stores";
  for (std::size_t k = 0; k < stored.size(); ++k) {
    message += k == 0 ? " " : ", ";
    append_int(message, stored[k]);
  }
  return message + " bp)\n";
}
