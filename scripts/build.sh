#!/usr/bin/env bash
# Configures and builds into build/ (Release-with-debug-info with line tables, Ninja, no link-time
# optimisation: README says how to build the release product with it): the given targets, else
# everything but the benchmarks. CMake configures on the first run only; later builds run it again themselves when
# a CMake file or a source folder changes. With PSXZORV_TEST_AREAS set (a CMake list such as
# "gpu;frontend"), only those areas' test binaries are built; set and empty, every area's.
#
# usage: [PSXZORV_TEST_AREAS=...] scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
areas=()
if [ -n "${PSXZORV_TEST_AREAS+set}" ]; then areas=("-DPSXZORV_TEST_AREAS=$PSXZORV_TEST_AREAS"); fi
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "${areas[@]}" >/dev/null
elif [ ${#areas[@]} -gt 0 ]; then
  cmake -S . -B build "${areas[@]}" >/dev/null
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
# Two jobs more than cores, as Ninja's own default: a job that waits on the disk or a link step
# leaves no core idle.
cmake --build build --parallel "$(($(nproc) + 2))" "${targets[@]}"
