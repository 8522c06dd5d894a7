#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the program with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/psxzorv "$@"
