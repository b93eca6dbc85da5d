// The run's generator (see random.h).
#include "lattice/random.h"

#include <sys/time.h>

std::uint64_t time_of_day_seed() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
}

int drawn_seed() { return static_cast<int>(time_of_day_seed() % 2147483648u); }
