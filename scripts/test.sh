#!/usr/bin/env bash
# Builds chromanneal and runs every test, then checks that a build with the
# plain loops only runs the reference runs byte for byte alike.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/plain-build-check.sh build/chromanneal
