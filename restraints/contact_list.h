// The contact list: every contact of a symmetric 0/1 contact matrix as an
// ordered entry (p, q), listed row by row and, within a row, by column. Each
// contact appears twice, as (p, q) and (q, p). Only rows that hold a contact
// are stored, so its size follows the contacts, not the bead count.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "restraints/matrix.h"

class ContactList {
 public:
  // From distinct pairs (a, b), a < b, of an n-bead chain.
  static ContactList from_pairs(int n, const std::vector<std::pair<int, int>>& pairs);
  // From the entries of `contacts` that are exactly 1.0.
  static ContactList from_matrix(const Matrix& contacts);

  int bead_count() const { return bead_count_; }
  std::size_t entry_count() const { return columns_.size(); }
  // Rows holding at least one entry, ascending.
  const std::vector<int>& rows() const { return rows_; }
  // Columns of the k-th stored row (rows()[k]), ascending.
  std::span<const int> columns_of(std::size_t k) const {
    return {columns_.data() + offsets_[k], columns_.data() + offsets_[k + 1]};
  }
  // Index into rows() of the first stored row >= p.
  std::size_t first_row_at_or_after(int p) const;
  // True when (p, q) is an entry.
  bool contains(int p, int q) const;

 private:
  int bead_count_ = 0;
  std::vector<int> rows_;
  std::vector<std::size_t> offsets_;  // rows_.size() + 1 offsets into columns_
  std::vector<int> columns_;
};
