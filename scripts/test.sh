#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --no-tests=error

# Runs every test binary of build folder $1 as a whole with the given GoogleTest flags, side by
# side, one per core; a failing binary's whole output is shown. SDL's system libraries (D-Bus, the
# X and GL drivers it loads and unloads) leave allocations behind at exit that no code of ours
# owns, so leak detection is left to the binaries that open no SDL window.
run_whole_binaries() {
  local folder="$1"
  shift
  local logs
  logs="$(mktemp -d)"
  local binary name leaks
  for binary in "$folder"/tests/test_*; do
    [[ -f "$binary" && -x "$binary" ]] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    name="$(basename "$binary")"
    case "$name" in
      test_bios|test_debug|test_frontend|test_gpu|test_launcher|test_platform) leaks=0 ;;
      *) leaks=1 ;;
    esac
    (
      rc=0
      ASAN_OPTIONS="detect_leaks=$leaks" UBSAN_OPTIONS=print_stacktrace=1 "$binary" "$@" \
        >"$logs/$name.log" 2>&1 || rc=$?
      echo "$rc" >"$logs/$name.rc"
    ) &
  done
  wait
  local status=0 rc
  for rc in "$logs"/*.rc; do
    name="$(basename "$rc" .rc)"
    if [ "$(cat "$rc")" = 0 ]; then
      echo "== $folder/tests/$name ($*): passed"
    else
      echo "== $folder/tests/$name ($*): FAILED"
      cat "$logs/$name.log"
      status=1
    fi
  done
  rm -rf "$logs"
  return "$status"
}

# Every test binary once more as a whole, shuffled and twice over: a test that leans on state an
# earlier test left behind fails here even though it passes alone under ctest.
run_whole_binaries build --gtest_shuffle --gtest_repeat=2 --gtest_brief=1

# Sanitizer suite: everything built with clang, ASan and UBSan (every report fatal) at -O1 in
# build-asan, each test binary run whole and shuffled. The same build carries the fuzzers' coverage
# hooks, so the fuzz targets link against it instead of a third build of the libraries.
if [ ! -f build-asan/CMakeCache.txt ] || ! grep -q '^PSXZORV_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
  rm -rf build-asan
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
    -DPSXZORV_FUZZ=ON -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
fi
cmake --build build-asan --parallel "$(nproc)"
run_whole_binaries build-asan --gtest_shuffle --gtest_brief=1

# ThreadSanitizer, built with clang into build-tsan (the tests below and the libraries they need only)
# and run shuffled, twice, stopping at the first report: the launcher's background job, whose fake
# callbacks sleep and report progress on the job thread; then the OpenGL render thread, its command
# ring and the present thread, drawing with Mesa's software rasteriser on an Xvfb of the tests' own,
# and the GTE's projection publication, read by the presenting thread under a sequence lock.
# Reports with a frame in the driver's libraries are suppressed (tests/tsan_driver.supp). The two
# whole-stream equivalence tests (minutes under the sanitizer) are left to the plain runs: the other
# tests drive the same recording, ring and present paths.
if [ ! -f build-tsan/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
    -DPSXZORV_SANITIZE=thread -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
fi
cmake --build build-tsan --parallel "$(nproc)" --target test_launcher_jobs test_render_threads
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_launcher_jobs \
  --gtest_shuffle --gtest_repeat=2 --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 print_suppressions=1 suppressions=$PWD/tests/tsan_driver.supp" \
  build-tsan/tests/test_render_threads --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 \
  "--gtest_filter=-GlRenderThread.EveryDemoScene*:GlRenderThread.ARandomStreamOf5000*"

# Fuzzing: every parser of outside input briefly, after replaying its saved regression inputs.
PSXZORV_FUZZ_BUILD=build-asan bash scripts/fuzz.sh 10
