// The models of a run as the worker threads take them: numbers 1 to K, each
// handed once, with the model's restraints. The queue holds the coarse
// restraints for the models not yet handed and gives its own hold to the
// last one, so that the last model that still needs them frees them.
#pragma once

#include <mutex>

#include "restraints/restraints.h"

class ModelQueue {
 public:
  // K = `models` (at least 1).
  ModelQueue(int models, ModelRestraints restraints) : models_(models), restraints_(std::move(restraints)) {}

  // The next model's number and restraints; false once every model has been
  // handed or the queue was stopped. Never counts past K.
  bool take(int& number, ModelRestraints& restraints) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handed_ == models_) return false;
    number = ++handed_;
    restraints = handed_ == models_ ? std::move(restraints_) : restraints_;
    return true;
  }

  // No model is handed after this; the queue's hold is dropped.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    handed_ = models_;
    restraints_ = ModelRestraints{};
  }

 private:
  std::mutex mutex_;
  const int models_;
  int handed_ = 0;
  ModelRestraints restraints_;
};
