#!/usr/bin/env bash
# Line coverage of each reader by its fuzz target's inputs: builds the fuzz
# targets with clang's source coverage in build-fuzz-cov/, runs every input
# of build-fuzz/corpus/TARGET/ (what scripts/fuzz.sh found), fuzz/seeds/TARGET/
# and tests/fuzz/regressions/TARGET/ once through its target, and prints, per
# target, the lines of its reader's sources that ran. TARGETS (default: the
# six readers) names the targets to measure.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++-14 >/dev/null 2>&1 || { echo "scripts/fuzz-coverage.sh needs clang++-14 and llvm-14"; exit 1; }
targets=(${TARGETS:-contacts_reader gzip_reader pairs_reader cooler_reader hicpro_reader hic_reader})
# The sources each target is there to cover.
declare -A sources=(
  [contacts_reader]="restraints/plain_format.cpp restraints/contacts_reader.cpp restraints/byte_source.cpp"
  [gzip_reader]="restraints/gzip_source.cpp"
  [pairs_reader]="restraints/pairs_format.cpp"
  [cooler_reader]="restraints/cooler_reader.cpp restraints/hdf5_chunks.cpp"
  [hicpro_reader]="restraints/hicpro_format.cpp"
  [hic_reader]="restraints/hic_reader.cpp"
)
build=build-fuzz-cov
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHROMANNEAL_FUZZ=ON \
  -DCHROMANNEAL_TESTS=OFF -DCHROMANNEAL_BENCH=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j "${CHROMANNEAL_JOBS:-4}" --target "${targets[@]/#/fuzz_}" >/dev/null
for name in "${targets[@]}"; do
  profiles="$build/profiles/$name"
  rm -rf "$profiles"
  mkdir -p "$profiles"
  dirs=()
  for dir in "build-fuzz/corpus/$name" "fuzz/seeds/$name" "tests/fuzz/regressions/$name"; do
    [ -d "$dir" ] && dirs+=("$dir")
  done
  LLVM_PROFILE_FILE="$profiles/%p.profraw" "$build/fuzz/fuzz_$name" -runs=0 -timeout=60 -rss_limit_mb=2048 \
    -malloc_limit_mb=1000000 -max_len=1048576 "${dirs[@]}" >"$profiles/run.log" 2>&1 || true
  llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
  inputs="$(grep -oE 'Running: |INFO: seed corpus: files: [0-9]+' "$profiles/run.log" | tail -1 | grep -oE '[0-9]+$' || true)"
  # The TOTAL line of the report over the target's sources: lines, then missed.
  read -r lines missed < <(llvm-cov-14 report "$build/fuzz/fuzz_$name" -instr-profile="$profiles/merged.profdata" \
    ${sources[$name]} | awk '/^TOTAL/ { print $8, $9 }')
  echo "$name: $((lines - missed)) of $lines lines ($(awk -v l="$lines" -v m="$missed" 'BEGIN { printf "%.1f", 100 * (l - m) / l }') %) of ${sources[$name]}${inputs:+, $inputs inputs}"
done
