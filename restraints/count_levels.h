// The counts of a chain summed to a coarser one: every k consecutive beads
// become one, and the counts of the pairs that land on two beads add up
// (those within one bead are dropped). The summed contacts keep the counted
// pairs only, never a table of every pair.
#pragma once

#include "restraints/contact_data.h"

// The contacts of beads 0..n-1 of `contacts` summed k x k (k >= 1): bead i
// becomes bead i / k of ceil(n / k) beads. Raw counts add (saturated at the
// largest 32-bit value), balanced counts add; a coarse bead is masked when
// each of its beads is, else its weight is the mean of its beads' weights.
// A genome's chromosomes are not summed (their beads do not split by k).
ContactData summed_contacts(const ContactData& contacts, int k);
