#!/usr/bin/env bash
# Builds and runs the benchmarks; prints one line per figure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build/bench/psxzorv_bench --benchmark_min_time=0.2 "$@"
