#!/usr/bin/env bash
# Builds chromanneal and runs every check, one named step after another; the
# first step that fails ends the run with its status. CI runs this script.
#
# A step is a function step_NAME; add yours to `steps` below. Steps run from
# the repository's root. CHROMANNEAL_JOBS caps the parallel jobs (default:
# every processor). The build folders of the later steps are removed once
# their step passes, so that a machine with little free disk holds one at a
# time beside build/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CHROMANNEAL_JOBS:-$(nproc)}

# The Release build in build/ with warnings as errors, and the test suite.
step_release() {
  bash scripts/build.sh -DCHROMANNEAL_WERROR=ON
  ctest --test-dir build --output-on-failure -j "$jobs"
}

# The whole suite under the address and undefined-behaviour sanitizers, in
# build-sanitize/. The tests run the tool of the same build, so the tool is
# checked too. A fault ends its process with status 86 (not 1, the status of
# the tool's own errors) and a run of the tool that reports one fails its test.
step_sanitize() {
  bash scripts/install-deps.sh
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMANNEAL_SANITIZE=ON -DCHROMANNEAL_BENCH=OFF
  cmake --build build-sanitize -j "$jobs"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86 ASAN_OPTIONS=detect_leaks=1:exitcode=86 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
  rm -rf build-sanitize
}

# The ensemble tests under the thread sanitizer, in build-threads/: models
# that share their restraints from several threads, their reporters and the
# release of the coarse restraints. A data race ends the tool with status 86.
step_threads() {
  cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMANNEAL_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
  cmake --build build-threads -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1:exitcode=86 ctest --test-dir build-threads --output-on-failure -j "$jobs" -R 'Ensemble'
  rm -rf build-threads
}

# The plain loops only (CHROMANNEAL_PLAIN_ONLY, in build-plain/): its seeded
# reference runs must match those of build/chromanneal byte for byte.
step_plain() {
  CHROMANNEAL_JOBS="$jobs" bash scripts/plain-build-check.sh build/chromanneal
  rm -rf build-plain
}

# The workflow through its SLURM profile on a single-node Slurm started on
# this machine (scripts/local-slurm.sh, as root), against a local run of the
# same config. Skipped, with the reason, where the daemons cannot start.
step_slurm() {
  local status=0
  /usr/bin/python3 tests/workflow/check_slurm.py build/chromanneal . || status=$?
  [ "$status" -eq 77 ] && return 0
  return "$status"
}

steps=(release slurm plain sanitize threads)

step=""
trap 'status=$?; [ "$status" -eq 0 ] || echo "=== step $step failed (status $status)"' EXIT
for step in "${steps[@]}"; do
  echo "=== step $step"
  start=$SECONDS
  "step_$step"
  echo "=== step $step passed ($((SECONDS - start)) s)"
done
