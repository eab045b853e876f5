#!/usr/bin/env bash
# Sets up the machine, builds the x86-64 plug-in and the demo host, and runs a sample program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh demo
# Neither tests nor benchmarks: the demo needs none of their packages.
cmake -S . -B build -DZORRUBY_TESTS=OFF -DZORRUBY_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target zorhost
build/zorhost run "${1:-samples/hello.rb}"
