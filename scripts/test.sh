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
exit "$status"
