// The contacts reader (see contacts_reader.h), in three layers: a byte
// source (a plain file or a gzip stream; byte_source.h), a line grammar
// (plain or 4DN pairs, told by the first line; plain_format.h,
// pairs_format.h) and the binning (contact_binning.h). A cooler file and a
// HiC-Pro matrix (told by its name) are sources of pixels of their own
// (cooler_reader.h, hicpro_format.h) feeding the same binning.
#include "restraints/contacts_reader.h"

#include "base/failure.h"
#include "base/memory.h"
#include "base/number_format.h"
#include "restraints/byte_source.h"
#include "restraints/contact_binning.h"
#include "restraints/cooler_reader.h"
#include "restraints/cooler_uri.h"
#include "restraints/hic_reader.h"
#include "restraints/hicpro_format.h"
#include "restraints/pairs_format.h"
#include "restraints/plain_format.h"
#include "restraints/reader_messages.h"
#include "restraints/text_lines.h"

ContactData ContactReading::take() {
  if (!failure.empty()) fail(failure);
  return std::move(data);
}

namespace {

std::vector<ContactReading> read_each(const std::string& path, const std::vector<ReadingRequest>& requests,
                                      const std::string& chrom, const std::string& bed) {
  if (!bed.empty() || is_hicpro_matrix(path)) {
    Binnings binnings(requests, path);
    return read_hicpro(path, bed.empty() ? hicpro_bed_path(path) : bed, binnings, chrom);
  }
  const CoolerUri uri = split_cooler_uri(path);
  ContactsInput input = open_contacts_input(uri.file);
  Binnings binnings(requests, path);
  if (input.hdf5) return read_cooler(path, binnings, chrom, input.hdf5_in_memory ? &input.hdf5_image : nullptr);
  if (!uri.group.empty()) fail(no_cooler_file(path, uri.file));
  if (input.hic) return read_hic(path, binnings, chrom);
  TextLines lines(*input.text, path);
  if (is_pairs_text(lines.peek(64))) return read_pairs_lines(lines, binnings, path, chrom);
  return read_plain_lines(lines, binnings, path);
}

}  // namespace

std::vector<ContactReading> read_contacts_once(const std::string& path, const std::vector<ReadingRequest>& requests,
                                               const std::string& chrom, const std::string& bed) {
  std::vector<ContactReading> readings = read_each(path, requests, chrom, bed);
  // The reading's buffers and the pairs' earlier, smaller runs are free now.
  return_free_memory();
  return readings;
}

ContactData read_contacts(double resolution, const std::string& path, const std::string& chrom,
                          const std::string& bed) {
  return read_contacts_once(path, {ReadingRequest{resolution, true}}, chrom, bed)[0].take();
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
