#!/usr/bin/env bash
# scripts/prepare.sh names a disc image or BIOS file that is not there, with its usage, and stops
# with status 2 before it installs or builds anything.
set -u
script="$1/scripts/prepare.sh"
fail=0
check() {
  local want="$1"
  shift
  local out status
  out="$(bash "$script" "$@" 2>&1 </dev/null)"
  status=$?
  if [ "$status" -ne 2 ] || [ "$(printf '%s\n' "$out" | head -n 1)" != "$want" ]; then
    printf 'prepare.sh %s: status %s, said:\n%s\nwanted status 2 and first line: %s\n' "$*" "$status" "$out" "$want"
    fail=1
  fi
}
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
: >"$dir/game.cue"
check "scripts/prepare.sh: no disc image at $dir/missing.cue" "$dir/missing.cue"
check "scripts/prepare.sh: no BIOS file at $dir/missing.bin" "$dir/game.cue" --bios "$dir/missing.bin"
exit "$fail"
