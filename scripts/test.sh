#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test, in stages that each print their CPU time
# (user + system of every process they ran) and wall time; with PSXZORV_CI_COST naming a file, the
# stages also append "<stage> <CPU seconds> <wall seconds>" lines to it (scripts/ci-cost.sh).
#
# ctest runs each test binary whole and shuffled (tests/CMakeLists.txt), so a test that leans on
# state an earlier test left behind fails here even though it passes alone.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_times="$(mktemp)"

# CPU seconds of the finished child processes of this shell, from the `times` record in file $1.
children_cpu() {
  awk 'NR == 2 { n = split($0, f, /[ms ]+/); printf "%.1f", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' "$1"
}

stage() {
  local name="$1"
  shift
  local start=$SECONDS before after cpu wall
  times >"$stage_times"
  before="$(children_cpu "$stage_times")"
  "$@"
  times >"$stage_times"
  after="$(children_cpu "$stage_times")"
  cpu="$(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", a - b }')"
  wall=$((SECONDS - start))
  awk -v n="$name" -v c="$cpu" -v w="$wall" \
    'BEGIN { printf "test.sh: stage %s: %.1f CPU-minutes, %.1f minutes wall\n", n, c / 60, w / 60 }'
  if [ -n "${PSXZORV_CI_COST:-}" ]; then echo "$name $cpu $wall" >>"$PSXZORV_CI_COST"; fi
}

# Each test binary is built and run once: the machine's areas and the readers of outside input under
# the sanitizers, where a stray read or undefined arithmetic is caught; the window, renderer, launcher
# and whole-product areas in the plain build, which is the program as it ships. The fuzzers cover the
# readers again, with the sanitizers, in the sanitizer build.
# Two jobs more than cores, as Ninja's own default (scripts/build.sh).
build_jobs=$(($(nproc) + 2))

sanitized_areas="runtime;runtime_alone;devices;state;config;text;mods;tools"
plain_areas="bios;debug;frontend;gpu;launcher;platform;setup"

# Release-with-debug-info build of everything but the benchmarks (the plain areas' tests), and its tests.
build_plain() {
  PSXZORV_TEST_AREAS="$plain_areas" bash scripts/build.sh
}

# Two test binaries per core: the product tests spend much of their time waiting on the programs
# they run (frames, lines, answers), which leaves a core idle with one binary per core.
run_tests() {
  ctest --test-dir "$1" --output-on-failure --parallel "$((2 * $(nproc)))" --no-tests=error
}

# Sanitizer suite: the libraries and the sanitized areas' tests built with clang, ASan and UBSan
# (every report fatal) at -O1 without debug information (reports name functions, not lines) in
# build-asan, each test binary run shuffled. The same build carries the
# fuzzers' coverage hooks, so the fuzz targets link against it instead of a third build of the
# libraries.
build_asan() {
  if [ ! -f build-asan/CMakeCache.txt ] || ! grep -q '^PSXZORV_FUZZ:BOOL=ON' build-asan/CMakeCache.txt; then
    rm -rf build-asan
    CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
      -DPSXZORV_FUZZ=ON -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g0 -DNDEBUG" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g0 -DNDEBUG" >/dev/null
  fi
  cmake -S . -B build-asan "-DPSXZORV_TEST_AREAS=$sanitized_areas" >/dev/null
  cmake --build build-asan --parallel "$build_jobs"
}

# ThreadSanitizer, built with clang into build-tsan (the tests below and the libraries they need
# only) unoptimised and without debug information (every load and store stays in the code the
# sanitizer watches, reports name functions, and the build takes 40% less than at -O1 for some
# seconds more of the tests) and run shuffled, stopping at the first report: the launcher's background job, whose
# fake callbacks sleep and report progress on the job thread; the in-game menu provider and the
# host table it calls from its own thread while the emulation thread takes the requests; the
# replacement-texture preload workers, a texture pack's decode thread and the HD movies' decode threads; then the OpenGL render thread, its
# command ring and the present thread, drawing with Mesa's software rasteriser on an Xvfb of the
# tests' own, and the GTE's projection publication, read by the presenting thread under a sequence
# lock. Reports with a frame in the driver's libraries are suppressed (tests/tsan_driver.supp). The
# two whole-stream equivalence tests (minutes under the sanitizer) are left to the plain runs: the
# other tests drive the same recording, ring and present paths.
build_tsan() {
  if [ ! -f build-tsan/CMakeCache.txt ] || ! grep -q '^CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=-O0 -g0' build-tsan/CMakeCache.txt; then
    rm -rf build-tsan
    CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
      -DPSXZORV_SANITIZE=thread -DPSXZORV_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g0 -DNDEBUG" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g0 -DNDEBUG" >/dev/null
  fi
  cmake --build build-tsan --parallel "$build_jobs" --target test_launcher_jobs test_menu_threads test_menu_host_threads \
    test_render_threads test_texture_threads
}

tsan() {
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_launcher_jobs \
    --gtest_shuffle --gtest_brief=1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_menu_threads \
    --gtest_shuffle --gtest_brief=1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_menu_host_threads \
    --gtest_shuffle --gtest_brief=1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_texture_threads \
    --gtest_shuffle --gtest_brief=1
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 print_suppressions=1 suppressions=$PWD/tests/tsan_driver.supp" \
    build-tsan/tests/test_render_threads --gtest_shuffle --gtest_brief=1 \
    "--gtest_filter=-GlRenderThread.EveryDemoScene*:GlRenderThread.ARandomStreamOf5000*"
}

# The sanitizer builds start in the background at the lowest priority, each beside the stages
# before the one that needs it: there they take only what the build and the tests leave of the cores
# (the product tests wait on their programs; a build's last steps run one at a time) and so never
# slow them. When its stage comes, the background build is stopped and finished in the foreground
# at the usual priority (Ninja goes on from the steps already done), so that on a machine shared
# with other work it is not left with what the others leave. At most eight of its jobs run at once
# in the background, which keeps two builds' compilers within the memory of a small machine.
background_pid=""
background_step=""
background_log="$(mktemp)"
trap 'rm -f "$stage_times" "$background_log"; [ -z "$background_pid" ] || kill -- -"$background_pid" 2>/dev/null || true' EXIT

start_background() {
  background_step="$1"
  set -m
  (
    renice -n 19 "$BASHPID" >/dev/null
    build_jobs=$((build_jobs > 8 ? 8 : build_jobs))
    "$1"
  ) >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}

finish_background() {
  kill -TERM -- -"$background_pid" 2>/dev/null || true
  wait "$background_pid" || true
  background_pid=""
  cat "$background_log"
  echo "test.sh: $background_step goes on in the foreground"
  "$background_step"
}

tsan_stage() {
  finish_background
  tsan
}

stage deps bash scripts/install-deps.sh
start_background build_asan
stage build build_plain
stage tests run_tests build
stage asan-build finish_background
start_background build_tsan
stage asan-tests run_tests build-asan
stage tsan tsan_stage
# Fuzzing: every parser of outside input briefly, after replaying its saved regression inputs.
stage fuzz env PSXZORV_FUZZ_BUILD=build-asan bash scripts/fuzz.sh 5
