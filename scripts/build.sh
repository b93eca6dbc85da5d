#!/usr/bin/env bash
# Configures and builds chromanneal (Release) in build/. Any arguments are
# passed on to CMake's configure step (-DCHROMANNEAL_WERROR=ON, for instance).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build -j "${CHROMANNEAL_JOBS:-$(nproc)}"
