#!/usr/bin/env bash
# Configures and builds everything into build/ (Release-with-debug-info, Ninja, no link-time
# optimisation: README says how to build the release product with it). CMake configures on the
# first run only; later builds run it again themselves when a CMake file or a source folder changes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSXZORV_LTO=OFF >/dev/null
fi
cmake --build build --parallel "$(nproc)"
