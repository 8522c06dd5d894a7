#!/usr/bin/env bash
# Installs the dependencies, builds, prepares the game project in project/ for the player's disc
# through the setup host (code generator, then cmake), and starts the prepared game: in a window
# when a display is there, headless otherwise.
#
# usage: scripts/prepare.sh <disc image> [--bios <BIOS file>]
set -euo pipefail
if [ $# -lt 1 ] || [[ "$1" == -* ]]; then
  echo "usage: scripts/prepare.sh <disc image> [--bios <BIOS file>]" >&2
  exit 2
fi
# A file named here that is not there is said plainly, before anything is installed or built.
existing() {
  if [ ! -e "$2" ]; then
    echo "scripts/prepare.sh: no $1 at $2" >&2
    echo "usage: scripts/prepare.sh <disc image> [--bios <BIOS file>]" >&2
    exit 2
  fi
  realpath -e -- "$2"
}
disc="$(existing "disc image" "$1")"
shift
# The setup host runs in the project folder: files named on the command line become absolute here.
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--bios" ] && [ $# -ge 2 ]; then
    bios="$(existing "BIOS file" "$2")"
    args+=(--bios "$bios")
    shift 2
  else
    args+=("$1")
    shift
  fi
done
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh psxzorv psxzorv-setup openbios

# The setup host runs the repository's code generator, which reads the open BIOS of build/.

cd project
../build/psxzorv-setup --prepare --disc "$disc" "${args[@]}"
# The disc named here is the one that starts, also when the project was set up for another.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ../build/psxzorv-setup --disc "$disc"
fi
exec ../build/psxzorv-setup --headless --disc "$disc"
