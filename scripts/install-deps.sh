#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libssl-dev zlib1g-dev liblzma-dev libzstd-dev libflac-dev
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  xorriso mame-tools xdelta3 xdotool
  nlohmann-json3-dev libtoml11-dev
  libsdl2-dev libimgui-dev libx11-dev libstb-dev libwebp-dev libjpeg62-turbo-dev libxxhash-dev xvfb xauth x11-apps libgl1-mesa-dri tesseract-ocr curl openssl strace
  libvulkan-dev mesa-vulkan-drivers glslang-tools
  clang libclang-rt-14-dev lld
  valgrind
)

# One query for all of them: a second start of run.sh should not wait on the package database.
declare -A installed=()
while read -r name status; do
  [ "$status" = "ii" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
