#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error

# Every test binary once more as a whole, shuffled and twice over: a test that leans on state an
# earlier test left behind fails here even though it passes alone under ctest.
whole_runs() {
  local status=0
  for binary in "$1"/tests/test_*; do
    [[ -f "$binary" && -x "$binary" ]] || continue
    echo "== $binary (whole, shuffled, repeated)"
    "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 || status=1
  done
  return "$status"
}
whole_runs build

# Sanitizer suite: everything built with ASan and UBSan (every report fatal) at -O1 in build-asan,
# each test binary run whole.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF -DPSXZORV_SANITIZE=ON \
  -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" >/dev/null
cmake --build build-asan --parallel "$(nproc)"
UBSAN_OPTIONS=print_stacktrace=1 whole_runs build-asan

# Fuzzing: every parser of outside input briefly, after replaying its saved regression inputs.
bash scripts/fuzz.sh 10
