// The choice of cost and the settings the costs read, as one record in one
// order: a cost setting never travels as a loose positional number.
#pragma once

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
  double delta0 = 8.0;   // contact distance (lattice units); depth scale of the pair potential
  double theta1 = 0.7;   // delta threshold between near and far pairs
  double mu1 = 20.0;     // width of the near-pair well (squared lattice units)
  double rho = 1.0;      // shift of the far-pair distance
  double beta = 1.0;     // depth of the near-pair well
  double phi = 0.1;      // scale of the far-pair step
  double tau = 1.0;      // height of the far-pair step
  double alpha = 1.0 / 3.0;  // exponent of the count cost's wish distance
  double w0 = 0.1;           // weight of the count cost's observed zeros
};
