#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the program. Without arguments it boots the bundled
# demo disc through the bundled open BIOS, with the demo title's game.toml (project/game.toml): in a
# window when a display is there, headless otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh psxzorv psxzorv-setup openbios demo_disc
if [ $# -gt 0 ]; then
  exec build/psxzorv "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: display found; booting the demo disc in a window"
  exec build/psxzorv --game project/game.toml --disc build/demo/demo.cue
fi
echo "run.sh: no display; booting the demo disc headless"
exec build/psxzorv --headless --game project/game.toml --disc build/demo/demo.cue
