// The choice of cost and the settings the costs read, as one record in one
// order: a cost setting never travels as a loose positional number.
#pragma once

#include "base/option_table.h"

// The costs a chain can be scored by. A new cost is one more value here and
// one more ChainCost implementation built by Restraints::cost.
enum class CostKind {
  pair_potential,  // the Lennard-Jones pair potential (option -cost other than 1)
  restraint,       // the restraint cost of contact, near and far pairs (-cost 1)
  counts,          // the count cost of the Hi-C counts themselves (-counts 1)
};

// The cost that the -cost option's value selects.
inline constexpr CostKind cost_kind_of_option(int value) {
  return value == 1 ? CostKind::restraint : CostKind::pair_potential;
}

struct CostSettings {
  double delta0 = option_default::delta0;  // contact distance (lattice units); depth scale of the pair potential
  double theta1 = option_default::theta1;  // delta threshold between near and far pairs
  double mu1 = option_default::mu1;  // width of the near-pair well (squared lattice units)
  double rho = option_default::rho;  // shift of the far-pair distance
  double beta = option_default::beta;  // depth of the near-pair well
  double phi = option_default::phi;  // scale of the far-pair step
  double tau = option_default::tau;  // height of the far-pair step
  double alpha = option_default::alpha;  // exponent of the count cost's wish distance
  double w0 = option_default::w0;  // weight of the count cost's observed zeros
  double nucleus = option_default::nucleus;  // radius of a genome's confining sphere (lattice units); 0: a compact chain's
};
