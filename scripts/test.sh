#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error

# Every test binary once more as a whole, shuffled and twice over: a test that leans on state an
# earlier test left behind fails here even though it passes alone under ctest.
status=0
for binary in build/tests/test_*; do
  [[ -f "$binary" && -x "$binary" ]] || continue
  echo "== $binary (whole, shuffled, repeated)"
  "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 || status=1
done
[ "$status" -eq 0 ]

# Sanitizer suite: everything built with ASan and UBSan (every report fatal) at -O1 in build-asan,
# each test binary run whole and shuffled. SDL's system libraries (D-Bus, the X and GL drivers it
# loads and unloads) leave allocations behind at exit that no code of ours owns, so leak detection
# is left to the binaries that open no SDL window.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF -DPSXZORV_SANITIZE=ON \
  -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" >/dev/null
cmake --build build-asan --parallel "$(nproc)"
export UBSAN_OPTIONS=print_stacktrace=1
for binary in build-asan/tests/test_*; do
  [[ -f "$binary" && -x "$binary" ]] || continue
  case "$(basename "$binary")" in
    test_bios|test_frontend|test_gpu|test_platform) leaks=0 ;;
    *) leaks=1 ;;
  esac
  echo "== $binary (sanitizers, whole, shuffled)"
  ASAN_OPTIONS="detect_leaks=$leaks" "$binary" --gtest_shuffle --gtest_brief=1
done

# Fuzzing: every parser of outside input briefly, after replaying its saved regression inputs.
bash scripts/fuzz.sh 10
