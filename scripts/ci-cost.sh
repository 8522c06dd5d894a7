#!/usr/bin/env bash
# What the test command costs on a clean clone of the committed tree: clones HEAD into a temporary
# folder, runs .ci/run there with the compiler cache off (CI starts without one), and prints the
# CPU-minutes (user + system) and wall minutes of each stage and of the whole run. With
# PSXZORV_CI_CPUS set, the run is pinned to those cores (a taskset list: 0,1 is a two-core machine).
#
# usage: scripts/ci-cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks . "$work/clone"

pin=()
if [ -n "${PSXZORV_CI_CPUS:-}" ]; then pin=(taskset -c "$PSXZORV_CI_CPUS"); fi

children_cpu() {
  awk 'NR == 2 { n = split($0, f, /[ms ]+/); printf "%.1f", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' "$1"
}
times >"$work/times"
before="$(children_cpu "$work/times")"
start=$SECONDS
status=0
CCACHE_DISABLE=1 PSXZORV_CI_COST="$work/stages" "${pin[@]}" bash "$work/clone/.ci/run" >"$work/log" 2>&1 || status=$?
times >"$work/times"
after="$(children_cpu "$work/times")"

touch "$work/stages"
awk -v total_cpu="$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" -v total_wall=$((SECONDS - start)) '
  BEGIN { printf "%-12s %12s %12s\n", "stage", "CPU-minutes", "wall minutes" }
  { printf "%-12s %12.1f %12.1f\n", $1, $2 / 60, $3 / 60 }
  END { printf "%-12s %12.1f %12.1f\n", "whole run", total_cpu / 60, total_wall / 60 }' "$work/stages"
if [ "$status" -ne 0 ]; then
  echo "ci-cost.sh: the test command failed (status $status); its last lines:"
  tail -n 40 "$work/log"
fi
exit "$status"
