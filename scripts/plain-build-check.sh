#!/usr/bin/env bash
# Builds the tool and its tests with the plain loops only
# (CHROMANNEAL_PLAIN_ONLY, in build-plain/), runs the tests, and checks that
# the plain tool's seeded reference runs match those of the usual build
# (build/chromanneal, with the vector loops) byte for byte and that it holds
# no 256-bit instructions of its own.
#
#   bash scripts/plain-build-check.sh [TOOL]   # TOOL defaults to build/chromanneal
#
# CHROMANNEAL_JOBS caps the parallel build jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/chromanneal}")
[ -x "$tool" ] || { echo "no tool at $tool: build it first"; exit 1; }

jobs=${CHROMANNEAL_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DCHROMANNEAL_PLAIN_ONLY=ON -DCHROMANNEAL_WERROR=ON \
  -DCHROMANNEAL_TESTS=ON -DCHROMANNEAL_BENCH=OFF >/dev/null
cmake --build build-plain -j "$jobs" >/dev/null
# The tests too: the plain forms hold every invariant the vector forms hold.
if ! ctest --test-dir build-plain --output-on-failure --no-tests=error -j "$jobs" >"$work/tests.log" 2>&1; then
  cat "$work/tests.log"
  exit 1
fi
grep 'tests passed' "$work/tests.log"

if command -v objdump >/dev/null 2>&1; then
  if objdump -d --no-show-raw-insn build-plain/chromanneal | grep -q '%ymm'; then
    echo "build-plain/chromanneal holds 256-bit instructions"
    exit 1
  fi
fi

bash scripts/reference-runs.sh record "$work/runs" "$tool" >/dev/null
echo "plain build against $tool:"
bash scripts/reference-runs.sh compare "$work/runs" build-plain/chromanneal
