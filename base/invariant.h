// Internal invariants: conditions that hold unless the code itself is wrong.
// They are checked in every build; a broken one is not a user's error, so it
// does not take the one-line failure path: it names itself on standard error
// and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHROMANNEAL_ASSERT(condition, message)                        \
  do {                                                                \
    if (!(condition)) [[unlikely]] {                                  \
      std::fprintf(stderr, "Internal error: %s\n", message);          \
      std::abort();                                                   \
    }                                                                 \
  } while (false)
