// Finding the spatial index's cells (see cell_lookup.h).
#include "lattice/cell_lookup.h"

// Keeps the cells in places_ and finds them by cell numbers, at first through a dense grid. add
// appends to places_ and then indexes the cell; a cell outside the grid makes it grow through
// rebuild, or switch to hashing through to_hash when it would pass kDenseCells. The switch lasts
// until clear.
void CellLookup::clear() {
  dense_ = true;
  for (int a = 0; a < 3; ++a) origin_[a] = extent_[a] = 0;
  grid_.clear();
  table_.clear();
  places_.clear();
}

void CellLookup::index_cell(int cell) {
  const Place& c = places_[static_cast<std::size_t>(cell)];
  if (dense_) {
    const long ix = c[0] - origin_[0], iy = c[1] - origin_[1], iz = c[2] - origin_[2];
    grid_[static_cast<std::size_t>((ix * extent_[1] + iy) * extent_[2] + iz)] = cell;
    return;
  }
  const std::uint64_t key = key_of(c[0], c[1], c[2]);
  const std::size_t mask = table_.size() - 1;
  // Linear probing ends because the table is kept at most half full; a real key has its top bit
  // set, so 0 can mark a free entry.
  std::size_t i = hash(key) & mask;
  while (table_[i].key != 0) i = (i + 1) & mask;
  table_[i] = Entry{key, cell};
}

void CellLookup::rebuild(long lo[3], long hi[3]) {
  for (int a = 0; a < 3; ++a) {
    origin_[a] = lo[a];
    extent_[a] = hi[a] - lo[a] + 1;
  }
  grid_.assign(static_cast<std::size_t>(extent_[0] * extent_[1] * extent_[2]), -1);
  for (int cell = 0; cell < static_cast<int>(places_.size()); ++cell) index_cell(cell);
}

void CellLookup::to_hash() {
  dense_ = false;
  grid_.clear();
  grid_.shrink_to_fit();
  std::size_t size = 256;
  while (size < 2 * (places_.size() + 1)) size *= 2;
  table_.assign(size, Entry{0, -1});
  for (int cell = 0; cell < static_cast<int>(places_.size()); ++cell) index_cell(cell);
}

int CellLookup::add(long cx, long cy, long cz) {
  const int cell = static_cast<int>(places_.size());
  places_.push_back(Place{static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz)});
  if (dense_) {
    const long at[3] = {cx, cy, cz};
    bool inside = !grid_.empty();
    for (int a = 0; a < 3 && inside; ++a) inside = at[a] >= origin_[a] && at[a] < origin_[a] + extent_[a];
    if (!inside) {
      // Grow the grid around the region, with room to spare on every side.
      long lo[3], hi[3];
      long cells = 1;
      for (int a = 0; a < 3; ++a) {
        long old_lo = grid_.empty() ? at[a] : origin_[a];
        long old_hi = grid_.empty() ? at[a] : origin_[a] + extent_[a] - 1;
        long low = std::min(old_lo, at[a]), high = std::max(old_hi, at[a]);
        // A first cell at 5 gets 4 spare places on each side, so 1 to 9; wider regions get half
        // their extent per side, which keeps rebuilds rare.
        long spare = std::max(4L, (high - low + 1) / 2);
        lo[a] = low - spare;
        hi[a] = high + spare;
        cells *= hi[a] - lo[a] + 1;
        // Stops before a further factor could overflow; lo and hi may stay partly unset, as only
        // rebuild reads them.
        if (cells > kDenseCells) break;
      }
      // Either way every cell, the new one included, is entered anew.
      if (cells > kDenseCells) to_hash();
      else rebuild(lo, hi);
      return cell;
    }
    index_cell(cell);
    return cell;
  }
  // places_ already counts the new cell, so the 128th cell moves a table of 256 entries to 512.
  if ((places_.size() + 1) * 2 > table_.size()) {
    to_hash();  // a larger table, with every cell entered again
    return cell;
  }
  index_cell(cell);
  return cell;
}
