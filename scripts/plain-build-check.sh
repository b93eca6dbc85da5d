#!/usr/bin/env bash
# Builds the tool with its plain loops only (CHROMANNEAL_PLAIN_ONLY, in
# build-plain/) and checks that its seeded reference runs match those of the
# usual build (build/chromanneal, with the vector loops) byte for byte; also
# that the plain tool holds no 256-bit instructions of its own.
#
#   bash scripts/plain-build-check.sh [TOOL]   # TOOL defaults to build/chromanneal
#
# CHROMANNEAL_JOBS caps the parallel build jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/chromanneal}")
[ -x "$tool" ] || { echo "no tool at $tool: build it first"; exit 1; }

cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DCHROMANNEAL_PLAIN_ONLY=ON -DCHROMANNEAL_WERROR=ON \
  -DCHROMANNEAL_TESTS=OFF -DCHROMANNEAL_BENCH=OFF >/dev/null
cmake --build build-plain -j "${CHROMANNEAL_JOBS:-$(nproc)}" --target chromanneal >/dev/null

if command -v objdump >/dev/null 2>&1; then
  if objdump -d --no-show-raw-insn build-plain/chromanneal | grep -q '%ymm'; then
    echo "build-plain/chromanneal holds 256-bit instructions"
    exit 1
  fi
fi

record=$(mktemp -d)
trap 'rm -rf "$record"' EXIT
bash scripts/reference-runs.sh record "$record/runs" "$tool" >/dev/null
echo -n "plain build against $tool: "
bash scripts/reference-runs.sh compare "$record/runs" build-plain/chromanneal
