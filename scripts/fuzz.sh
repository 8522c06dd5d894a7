#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build-fuzz, makes their seeds with the
# test-disc kit, replays the saved regression inputs (fuzz/regressions/<target>/) and then fuzzes
# each target for the given number of seconds. A crashing input is kept in
# build-fuzz/findings/<target>/; copy it into fuzz/regressions/<target>/ with a test for the fault.
#
# usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_chd fuzz_cue_sheet fuzz_iso9660 fuzz_psx_exe fuzz_disc_identity fuzz_boot_state fuzz_settings_toml
           fuzz_game_toml fuzz_mod_manifest fuzz_debug_request fuzz_mod_zip fuzz_mod_state)
fi

export CCACHE_BASEDIR="$PWD"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
  -DPSXZORV_FUZZ=ON -DPSXZORV_BUILD_TESTS=OFF -DPSXZORV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target make_seeds "${targets[@]}"

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/fuzz/make_seeds "$seeds"

# No input may allocate more than a CD image needs or run longer than a disc read.
options=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=30)
status=0
for target in "${targets[@]}"; do
  binary="build-fuzz/fuzz/$target"
  regressions="fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    if ! "$binary" "${options[@]}" "$regressions"/* >"build-fuzz/$target-regressions.log" 2>&1; then
      echo "fuzz.sh: $target fails a saved regression input (build-fuzz/$target-regressions.log)"
      status=1
    fi
  fi
  corpus="build-fuzz/corpus/$target"
  findings="build-fuzz/findings/$target"
  mkdir -p "$corpus" "$findings" "$seeds/$target"
  if "$binary" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$findings/" \
       "$corpus" "$seeds/$target" >"build-fuzz/$target.log" 2>&1; then
    echo "fuzz.sh: $target ran ${seconds}s without a finding"
  else
    echo "fuzz.sh: $target found a fault; the input is in $findings (log: build-fuzz/$target.log)"
    status=1
  fi
done
exit $status
