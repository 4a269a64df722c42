#!/usr/bin/env bash
# Builds everything and runs every test: the release build with the benchmark's quick run and
# the real-display tests (on an Xvfb of their own), then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer together with the fuzzers, then the window and
# bridge tests under ThreadSanitizer. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
# The window tests need no display; the display tests start their own.
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLORVIK_BUILD_TESTS=ON -DLORVIK_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"

CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLORVIK_BUILD_TESTS=ON -DLORVIK_SANITIZE=ON -DLORVIK_FUZZ=ON -DLORVIK_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs"

# The window and the bridge run work beside the event loop, and the exact answer in a helper
# program started from a worker while other threads run: ThreadSanitizer watches them.
CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLORVIK_BUILD_TESTS=ON -DLORVIK_TSAN=ON -DLORVIK_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs"
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1"
ctest --test-dir build-tsan --no-tests=error --output-on-failure -j"$jobs" -L window
ctest --test-dir build-tsan --no-tests=error --output-on-failure -j"$jobs" -R '^(bridge_tests|exact_bridge_tests|RunBeside\..*|WaitAtLeast\..*|ExactHelper\..*)$'
