// What the contacts reader gives: the contacts of one chromosome at one
// resolution (bead count, distinct pairs of different bins with their counts),
// the requests a reading answers and a reading's outcome.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ContactData {
  int bead_count = 1;                      // rows of the contact matrix
  std::vector<std::pair<int, int>> pairs;  // distinct (a, b), 0-based rows, a < b, ascending
  bool any_pair = false;                   // some line joins two different bins (set by the reader)
  // Parallel to `pairs` (when the reader fills them): the lines that give each
  // pair, each line weighing its count (a plain line's third number, a
  // cooler pixel's count); saturated at the largest 32-bit value.
  std::vector<std::uint32_t> counts{};
  std::int64_t chrom_size = 0;  // the chromosome's length in bp; 0 when the file does not give it
  std::string chrom{};          // the chromosome's name; empty for a plain contacts file
};

// One of the readings of read_contacts_once: the resolution, and whether its
// pairs are wanted (else `pairs` stays empty; the bead count, `any_pair` and
// every check are the same).
struct ReadingRequest {
  double resolution;
  bool keep_pairs;
};

// What a reading gives: its contacts, or the message it fails with.
struct ContactReading {
  ContactData data;
  std::string failure;  // empty when the reading succeeded
  // The contacts; a failed reading ends the run with its message instead.
  ContactData take();
};
