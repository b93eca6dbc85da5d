// The contacts reader: a Hi-C contacts file at one resolution becomes a bead
// count and the distinct pairs of different bins that some line joins. The
// dense 0/1 contact matrix is built from that only where a caller needs it.
// Every failure prints its one-line message and ends the process (status 1).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "restraints/matrix.h"

struct ContactData {
  int bead_count = 1;                      // rows of the contact matrix
  std::vector<std::pair<int, int>> pairs;  // distinct (a, b), 0-based rows, a < b, ascending
};

// Reads the file once. `resolution` is in Mb and must be positive and finite.
ContactData read_contacts(double resolution, const std::string& path);

// The dense N x N contact matrix of `data` (symmetric, zero diagonal, 0.0 or
// 1.0). Ends the run with a message naming `path` when the N x N contact and
// delta matrices would not fit in this machine's memory.
Matrix dense_contact_matrix(const ContactData& data, const std::string& path);

// read_contacts followed by dense_contact_matrix.
Matrix read_correlation(double resolution, const std::string& path);
