#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error

# Sanitizer suite: everything built with ASan and UBSan (every report fatal) at -O1 in build-asan.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF -DPSXZORV_SANITIZE=ON \
  -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" >/dev/null
cmake --build build-asan --parallel "$(nproc)"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --no-tests=error

# Fuzzing: every parser of outside input briefly, after replaying its saved regression inputs.
bash scripts/fuzz.sh 10
