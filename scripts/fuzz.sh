#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs every target for SECONDS (default 60),
# all targets side by side, each from the seed corpus in fuzz/seeds/ and the
# inputs that once failed (tests/fuzz/regressions/). FUZZ_WORKERS=N runs N
# processes per target (libFuzzer's -fork). Exits non-zero when any target
# finds a crash, a leak or a timeout; the input is left in
# build-fuzz/artifacts/TARGET/ (copy it to tests/fuzz/regressions/TARGET/).
# FUZZ_TARGETS="cooler_reader hic_reader" runs only those targets;
# FUZZ_CORES=0-3 keeps every process on those processors (taskset), so that
# more targets than processors share them; FUZZ_SEEDS=DIR adds DIR/TARGET/
# to each target's seeds (whole files from elsewhere); FUZZ_GO_ON=1 runs each
# target in a child process (libFuzzer's -fork=1) that goes on after a
# crash, leaving every failing input in the artifacts. scripts/fuzz-coverage.sh
# then measures the lines of each reader that the inputs found reach.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
workers="${FUZZ_WORKERS:-1}"
command -v clang++-14 >/dev/null 2>&1 || { echo "scripts/fuzz.sh needs clang++-14 (apt-get install clang-14 libclang-rt-14-dev)"; exit 1; }
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMANNEAL_FUZZ=ON \
  -DCHROMANNEAL_TESTS=OFF -DCHROMANNEAL_BENCH=OFF >/dev/null
targets=()
for source in fuzz/*_fuzz.cpp; do
  name="$(basename "$source" _fuzz.cpp)"
  [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]] && continue
  targets+=("$name")
done
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz target named in FUZZ_TARGETS=${FUZZ_TARGETS:-}"; exit 1; }
pin=()
[ -n "${FUZZ_CORES:-}" ] && pin=(taskset -c "$FUZZ_CORES")
cmake --build build-fuzz -j 4 --target "${targets[@]/#/fuzz_}" >/dev/null
pids=()
for name in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$name"
  artifacts="build-fuzz/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  extra=()
  [ -d "fuzz/seeds/$name" ] && extra+=("fuzz/seeds/$name")
  [ -d "tests/fuzz/regressions/$name" ] && extra+=("tests/fuzz/regressions/$name")
  [ -n "${FUZZ_SEEDS:-}" ] && [ -d "$FUZZ_SEEDS/$name" ] && extra+=("$FUZZ_SEEDS/$name")
  length=8192
  [ "$name" = cooler_reader ] && length=131072  # HDF5 files of a few pixels take 38 KB, the test coolers up to 122 KB
  fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  [ "${FUZZ_GO_ON:-0}" = 1 ] && fork=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  "${pin[@]}" "build-fuzz/fuzz/fuzz_$name" "$corpus" "${extra[@]}" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=2048 -malloc_limit_mb=1000000 -max_len="$length" -artifact_prefix="$artifacts" -print_final_stats=1 "${fork[@]}" \
    >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then result="ok"; else result="FAILED (see build-fuzz/$name.log)"; status=1; fi
  stats="$(grep -oE '#[0-9]+:?[[:space:]]+(INITED|NEW|REDUCE|pulse|DONE)?[[:space:]]*cov: [0-9]+ ft: [0-9]+ corp: [0-9/a-zA-Z]+' "build-fuzz/$name.log" | tail -1 || true)"
  runs="$(grep -E 'stat::number_of_executed_units' "build-fuzz/$name.log" | tail -1 || true)"
  echo "$name: $result; $stats ${runs:+($runs)}"
done
exit "$status"
