#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build-fuzz, makes their seeds with the
# test-disc kit, replays the saved regression inputs (fuzz/regressions/<target>/) and then fuzzes
# each target for the given number of seconds, the targets side by side. A crashing input is kept
# in <build>/findings/<target>/; copy it into fuzz/regressions/<target>/ with a test for the fault.
# PSXZORV_FUZZ_BUILD names another build folder configured with -DPSXZORV_FUZZ=ON (the test
# script's sanitizer build, which builds the tests too); it is used as it is configured.
#
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_chd fuzz_cue_sheet fuzz_iso9660 fuzz_psx_exe fuzz_disc_identity fuzz_boot_state fuzz_settings_toml
           fuzz_game_toml fuzz_mod_manifest fuzz_debug_request fuzz_mod_zip fuzz_mod_state fuzz_mod_state_writer
           fuzz_derived_disc fuzz_mod_snapshot fuzz_texture_image fuzz_hdt1 fuzz_xlate_tables fuzz_native_catalog
           fuzz_overlay_ranges fuzz_compile_output fuzz_capture_file fuzz_duck_name fuzz_duck_config fuzz_fmv_hd_index)
fi

build="${PSXZORV_FUZZ_BUILD:-build-fuzz}"
export CCACHE_BASEDIR="$PWD"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
    -DPSXZORV_FUZZ=ON -DPSXZORV_BUILD_TESTS=OFF -DPSXZORV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(($(nproc) + 2))" --target make_seeds "${targets[@]}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/make_seeds" "$seeds"
# Every target starts from seeds of its own: one without them explores only what random bytes reach.
for target in "${targets[@]}"; do
  if ! compgen -G "$seeds/$target/*" >/dev/null; then
    echo "fuzz.sh: make_seeds wrote no seeds for $target"
    exit 1
  fi
done

# No input may allocate more than a CD image needs or run longer than a disc read.
options=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=30)

# Replays the saved inputs of one target, then fuzzes it; prints one line of outcome and fails on
# a finding.
fuzz_target() {
  local target="$1"
  local binary="$build/fuzz/$target"
  local regressions="fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    if ! "$binary" "${options[@]}" "$regressions"/* >"$build/$target-regressions.log" 2>&1; then
      echo "fuzz.sh: $target fails a saved regression input ($build/$target-regressions.log)"
      return 1
    fi
  fi
  local corpus="$build/corpus/$target"
  local findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings" "$seeds/$target"
  if "$binary" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/" \
       "$corpus" "$seeds/$target" >"$build/$target.log" 2>&1; then
    echo "fuzz.sh: $target ran ${seconds}s without a finding"
  else
    echo "fuzz.sh: $target found a fault; the input is in $findings (log: $build/$target.log)"
    return 1
  fi
}

rm -f "$build"/*.status
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  ( rc=0; fuzz_target "$target" || rc=$?; echo "$rc" >"$build/$target.status" ) &
done
wait
status=0
for target in "${targets[@]}"; do
  [ "$(cat "$build/$target.status")" = 0 ] || status=1
done
exit $status
