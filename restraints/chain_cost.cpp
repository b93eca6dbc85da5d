// The default trial form of a cost: its kept total (see chain_cost.h).
#include "restraints/chain_cost.h"

MoveScore ChainCost::score(const Double_list& chain, int n, int index, double x, double y, double z,
                           KeptTotal& kept) const {
  if (kept.version != chain.version() || kept.moves_since_full >= n) {
    kept.total = total(chain, n);
    kept.moves_since_full = 0;
  }
  ++kept.moves_since_full;
  const double old_cost = kept.total;
  return {old_cost, old_cost + change(chain, n, index, x, y, z)};
}

void ChainCost::keep(const Double_list& chain, double current, KeptTotal& kept) const {
  kept.total = current;
  kept.version = chain.version();
}

double ChainCost::kept_cost(const Double_list& chain, int n, int index, KeptTotal& kept) const {
  const node& own = chain.at(index);
  return score(chain, n, index, own.x, own.y, own.z, kept).old_cost;
}
