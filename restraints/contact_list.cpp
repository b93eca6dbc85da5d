// The contact list (see contact_list.h).
#include "restraints/contact_list.h"

#include <algorithm>

// Mirrors each pair, sorts the entries and cuts them into compressed rows: rows_ names the stored
// rows, and offsets_[k] to offsets_[k + 1] bounds the k-th row's part of columns_. Pairs (0, 2)
// and (1, 2) become entries (0, 2), (1, 2), (2, 0), (2, 1), so rows_ is 0 1 2, offsets_ is 0 1 2 4
// and columns_ is 2 2 0 1.
ContactList ContactList::from_pairs(int n, const std::vector<std::pair<int, int>>& pairs) {
  std::vector<std::pair<int, int>> entries;
  entries.reserve(pairs.size() * 2);
  for (auto [a, b] : pairs) {
    entries.emplace_back(a, b);
    entries.emplace_back(b, a);
  }
  std::sort(entries.begin(), entries.end());
  // std::unique drops only neighbouring repeats, so the sort must come first.
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  ContactList list;
  list.bead_count_ = n;
  list.columns_.reserve(entries.size());
  list.offsets_.push_back(0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].first != entries[i - 1].first) {
      if (i != 0) list.offsets_.push_back(list.columns_.size());
      list.rows_.push_back(entries[i].first);
    }
    list.columns_.push_back(entries[i].second);
  }
  // Closes the last row; an empty list keeps the single offset 0.
  if (!entries.empty()) list.offsets_.push_back(list.columns_.size());
  return list;
}

ContactList ContactList::from_matrix(const Matrix& contacts) {
  ContactList list;
  list.bead_count_ = static_cast<int>(contacts.size());
  list.offsets_.push_back(0);
  for (std::size_t p = 0; p < contacts.size(); ++p) {
    std::size_t before = list.columns_.size();
    const std::vector<double>& row = contacts[p];
    for (std::size_t q = 0; q < row.size(); ++q)
      if (row[q] == 1.0) list.columns_.push_back(static_cast<int>(q));
    if (list.columns_.size() != before) {
      list.rows_.push_back(static_cast<int>(p));
      list.offsets_.push_back(list.columns_.size());
    }
  }
  return list;
}

std::size_t ContactList::first_row_at_or_after(int p) const {
  return static_cast<std::size_t>(std::lower_bound(rows_.begin(), rows_.end(), p) - rows_.begin());
}

bool ContactList::contains(int p, int q) const {
  std::size_t k = first_row_at_or_after(p);
  // The search may land on a later stored row when p has no contact.
  if (k == rows_.size() || rows_[k] != p) return false;
  std::span<const int> cols = columns_of(k);
  return std::binary_search(cols.begin(), cols.end(), q);
}
