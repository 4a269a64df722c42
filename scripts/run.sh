#!/usr/bin/env bash
# Builds the program and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLORVIK_BUILD_TESTS=OFF -DLORVIK_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target lorvik
exec build/app/lorvik "$@"
