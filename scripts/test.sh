#!/usr/bin/env bash
# Builds everything and runs every test: the release build with the benchmark's quick run,
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer together
# with the fuzzers. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
# The window tests need no display.
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLORVIK_BUILD_TESTS=ON -DLORVIK_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"

CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLORVIK_BUILD_TESTS=ON -DLORVIK_SANITIZE=ON -DLORVIK_FUZZ=ON -DLORVIK_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs"
