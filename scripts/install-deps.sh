#!/usr/bin/env bash
# Installs, through apt-get, what building and testing chromanneal needs and
# this machine lacks: a C++20 compiler, CMake, GoogleTest, Google Benchmark,
# and for the tests and the picture Debian's Python with gemmi and PyMOL;
# zlib and HDF5 (the contacts reader's gzip and cooler inputs), and for the
# tests the cooler tool (python3-cooler), its test data
# (python3-cooler-examples), numpy and scipy (the quality report's check),
# xz and gzip; for the workflow and its checks: Snakemake and h5py, and
# Slurm (slurmctld, slurmd, munge and the client commands); for
# scripts/fuzz.sh clang-14 and its runtimes; for the -html page Node.js and
# npm, then through npm (web/package-lock.json) 3Dmol.js, which the build
# embeds into the tool, and puppeteer-core, with Debian's chromium, for the
# page's browser test; for the .hic reader's tests, through npm, the format
# authors' reader hic-straw, into /usr/local/lib/chromanneal-node.
set -euo pipefail
need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -x /usr/bin/python3 ] || need+=(python3)
/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1 || need+=(python3-gemmi)
/usr/bin/python3 -c 'import pymol' >/dev/null 2>&1 || need+=(pymol)
[ -x /usr/bin/snakemake ] || need+=(snakemake)
[ -x /usr/sbin/slurmctld ] || need+=(slurmctld)
[ -x /usr/sbin/slurmd ] || need+=(slurmd)
[ -x /usr/sbin/munged ] || need+=(munge)
[ -x /usr/bin/sbatch ] || need+=(slurm-client)
/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1 || need+=(python3-numpy)
/usr/bin/python3 -c 'import scipy' >/dev/null 2>&1 || need+=(python3-scipy)
/usr/bin/python3 -c 'import h5py' >/dev/null 2>&1 || need+=(python3-h5py)
[ -f /usr/share/doc/python3-cooler/tests.tar.xz ] || need+=(python3-cooler-examples)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/hdf5/serial/hdf5.h ] || need+=(libhdf5-dev)
[ -x /usr/bin/cooler ] || need+=(python3-cooler)
command -v xz >/dev/null 2>&1 || need+=(xz-utils)
command -v gzip >/dev/null 2>&1 || need+=(gzip)
# scripts/fuzz.sh: clang-14 and its libFuzzer and sanitizer runtimes.
command -v clang++-14 >/dev/null 2>&1 || need+=(clang-14)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a" >/dev/null || need+=(libclang-rt-14-dev)
# The -html page: npm for its packages, Chromium for its browser test.
command -v node >/dev/null 2>&1 || need+=(nodejs)
command -v npm >/dev/null 2>&1 || need+=(npm)
command -v chromium >/dev/null 2>&1 || need+=(chromium)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
# The web packages, as web/package-lock.json pins them, unless web/node_modules
# was installed after the lock file last changed.
web="$(cd "$(dirname "$0")/.." && pwd)/web"
if [ ! "$web/node_modules/.package-lock.json" -nt "$web/package-lock.json" ]; then
  (cd "$web" && npm ci --no-audit --no-fund)
fi
# hic-straw: the .hic reader's tests read the test writer's files back with it.
if [ ! -f /usr/local/lib/chromanneal-node/node_modules/hic-straw/package.json ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO npm install --no-audit --no-fund --prefix /usr/local/lib/chromanneal-node hic-straw@2.1.4
fi
