// The one driver of every run: reads the inputs, makes the plan once, opens
// the run, builds the restraints, runs the plan's stages for every model
// (an ensemble with -models K) and writes each model's structure, its other
// outputs and its report, then the ensemble's files, and closes the run.
// Returns the exit status of a complete run (128 + the signal's number when
// a stop request ended it); a failure travels up as a Failure.
#pragma once

#include "base/reporter.h"
#include "run/settings.h"

int run(const Settings& settings, Reporter& reporter = stdout_reporter());
