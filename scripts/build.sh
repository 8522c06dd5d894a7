#!/usr/bin/env bash
# Configures and builds into build/ (Release-with-debug-info with line tables, Ninja, no link-time
# optimisation: README says how to build the release product with it): the given targets, else
# everything but the benchmarks. CMake configures on the first run only; later builds run it again themselves when
# a CMake file or a source folder changes.
#
# usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
