#!/usr/bin/env bash
# Builds and runs the benchmarks, each in a process of its own so that no benchmark inherits
# the machine state another one left; prints one line per figure. Extra arguments go to every run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh psxzorv_bench
bench=build/bench/psxzorv_bench
for name in $("$bench" --benchmark_list_tests); do
  "$bench" --benchmark_filter="^${name}\$" --benchmark_min_time=0.2 "$@" 2>/dev/null | grep '^BM_'
done
