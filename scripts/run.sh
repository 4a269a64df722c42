#!/usr/bin/env bash
# Builds the program and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# A folder of its own, so that running and testing do not reconfigure each other.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DLORVIK_BUILD_TESTS=OFF -DLORVIK_BUILD_BENCH=OFF
cmake --build build-run -j"$(nproc)" --target lorvik
exec build-run/app/lorvik "$@"
