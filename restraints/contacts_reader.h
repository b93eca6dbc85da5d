// The contacts reader: a Hi-C contacts file at one resolution (or several, in
// one pass) becomes a bead count and the distinct pairs of different bins
// that some line joins. The dense 0/1 contact matrix is built from that only
// where a caller needs it. Every failure prints its one-line message and ends
// the process (status 1).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "restraints/matrix.h"

struct ContactData {
  int bead_count = 1;                      // rows of the contact matrix
  std::vector<std::pair<int, int>> pairs;  // distinct (a, b), 0-based rows, a < b, ascending
  bool any_pair = false;                   // some line joins two different bins (set by the reader)
};

// Reads the file once. `resolution` is in Mb and must be positive and finite.
ContactData read_contacts(double resolution, const std::string& path);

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
// The readings of read_contacts at several resolutions in one pass over the
// file. A failure of the file itself (it cannot be opened, an empty row)
// ends the run at once, as the first reading would; the others wait in each
// reading's `failure`, so that a caller meets them in the order of its
// readings.
std::vector<ContactReading> read_contacts_once(const std::string& path, const std::vector<ReadingRequest>& requests);

// The dense N x N contact matrix of `data` (symmetric, zero diagonal, 0.0 or
// 1.0). Ends the run with a message naming `path` when the N x N contact and
// delta matrices would not fit in this machine's memory.
Matrix dense_contact_matrix(const ContactData& data, const std::string& path);

// read_contacts followed by dense_contact_matrix.
Matrix read_correlation(double resolution, const std::string& path);
