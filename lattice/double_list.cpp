// The bead chain (see double_list.h). Position p selects the bead a walk from
// the head would reach: the first bead for every p up to 1, bead ceil(p)
// above; a p beyond the last bead, or (for the getters) not above 0, fails.
#include "lattice/double_list.h"

#include <cmath>

#include "base/failure.h"

namespace {

constexpr const char* kBeyondSet = "This is beyond the number of node in the list! Cannot set value!\n";

// 0-based index of the bead reached for `position`, or -1 beyond the end.
int reached(double position, int size) {
  if (!(position > 1.0)) return 0;  // also a position that is not a number
  double target = std::ceil(position);
  if (target > static_cast<double>(size)) return -1;
  return static_cast<int>(target) - 1;
}

}  // namespace

void Double_list::append_node(double x, double y, double z) {
  std::size_t i = static_cast<std::size_t>(size);
  if ((i >> kBlockBits) == blocks_.size()) {
    blocks_.push_back(std::make_unique<node[]>(kBlockMask + 1));
    block_places_.push_back(&blocks_.back()[0].x);
  }
  node& n = at(size);
  n = node{x, y, z, nullptr, tail_};
  if (tail_ == nullptr) head = &n;
  else tail_->next = &n;
  tail_ = &n;
  index_.insert(size, x, y, z);
  if (!on_lattice(x, y, z)) ++off_lattice_;
  ++size;
  ++version_;
}

int Double_list::locate_for_get(double position, const char* empty_message) const {
  if (head == nullptr) fail(empty_message);
  if (!(position > 0.0)) fail(kBadPosition);
  int i = reached(position, size);
  if (i < 0) fail(kBeyondGet);
  return i;
}

double Double_list::get_x_value(double position) const {
  return at(locate_for_get(position, kEmptyChainGet)).x;
}

double Double_list::get_y_value(double position) const {
  return at(locate_for_get(position, "Cannot get the value of node, list is empty!\n")).y;
}

double Double_list::get_z_value(double position) const {
  return at(locate_for_get(position, "Cannot get the value of node, list is empty!\n")).z;
}

void Double_list::set_value(double position, double x, double y, double z) {
  if (head == nullptr) fail("Cannot set the value of node, list is empty!\n");
  int i = reached(position, size);
  if (i < 0) fail(kBeyondSet);
  move_bead(i, x, y, z);
}

void Double_list::clear() {
  blocks_.clear();
  block_places_.clear();
  head = nullptr;
  tail_ = nullptr;
  size = 0;
  off_lattice_ = 0;
  index_.clear();
  ++version_;
}
