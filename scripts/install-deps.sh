#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with.
# The one list: README, demo and CI all call this script.
#   install-deps.sh          the packages of the native build
#   install-deps.sh --arm64  also the arm64 cross toolchain, the module's libraries for arm64
#                            (Debian multiarch) and qemu-system-aarch64 to run the cross-built
#                            tests (qemu-user for the build's test discovery)
#   install-deps.sh --list   prints the packages of the native build, one a line
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libboost1.81-dev libboost-json1.81-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl
  curl  # the installed sample services test speaks to them as another host would
  libturbojpeg0-dev libpng-dev
  libglm-dev libbullet-dev libmpg123-dev lame
  libyuv-dev libsamplerate0-dev
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev  # benchmarks only: the anchor of the record codec
  clang-format openjdk-17-jdk-headless
  clang libclang-rt-14-dev
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core  # the module's text, its packaged fonts
  libsdl2-dev libsdl2-ttf-dev  # the desktop player's window and menu
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  xvfb xauth  # the README's desktop player command, without a display
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ "${1:-}" = "--arm64" ]; then
  PACKAGES+=(
    g++-aarch64-linux-gnu qemu-user
    libboost1.81-dev:arm64 libboost-json1.81-dev:arm64 libcurl4-openssl-dev:arm64
    libturbojpeg0-dev:arm64 libpng-dev:arm64 libbullet-dev:arm64 libmpg123-dev:arm64
    libsamplerate0-dev:arm64 libyuv-dev:arm64 libfreetype-dev:arm64 libharfbuzz-dev:arm64
    libgles-dev:arm64 libssl-dev:arm64 libcpp-httplib-dev:arm64 libgtest-dev:arm64
    libgmock-dev:arm64
    libegl-mesa0:arm64 libgl1-mesa-dri:arm64  # the GL tests' EGL and software rasteriser
    qemu-system-arm cpio  # the emulated arm64 machine and its root in memory
  )
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
