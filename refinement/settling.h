// Settled trials: in a batch, a pair-potential trial may be settled from the
// beads near the move, whose terms decide the change whenever it is far from
// 0 and, for a rise, far above what the temperature lets through: then the
// move is kept, or its threshold drawn and the move undone, as the full costs
// would have it. While too few trials are settled (at a high temperature,
// say) none is tried for a while.
#pragma once

struct Settling {
  static constexpr int kWindow = 256;          // trials tried before the share settled is judged
  static constexpr long long kPause = 4096;    // trials not tried after a poor share
  int pending = -1;    // the bead of the last scored trial when that trial was settled, else -1
  int tried = 0, unsettled = 0;
  long long paused = 0;
  bool trying() {
    if (paused == 0) return true;
    --paused;
    return false;
  }
  void record(bool settled) {
    ++tried;
    unsettled += !settled;
    if (tried < kWindow) return;
    if (4 * unsettled > tried) paused = kPause;
    tried = 0;
    unsettled = 0;
  }
};
