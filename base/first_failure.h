// Outputs written one after another, none dropped because another failed:
// each step is tried in turn, the first failure is kept and raised once
// every step has been tried.
#pragma once

#include <optional>

#include "base/failure.h"

class FirstFailure {
 public:
  // Runs `step`; a Failure it throws is kept when it is the first.
  template <class Step>
  void attempt(Step&& step) {
    try {
      step();
    } catch (const Failure& failure) {
      if (!first_) first_ = failure;
    }
  }

  bool failed() const { return first_.has_value(); }

  // Throws the first failure kept, if any.
  void raise() const {
    if (first_) throw *first_;
  }

 private:
  std::optional<Failure> first_;
};
