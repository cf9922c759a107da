#!/usr/bin/env bash
# Builds and runs both examples against an installed stickerplay:
#   examples/run.sh PREFIX WORK_FOLDER
# The C host is built with pkg-config, the C++ host as a CMake project with find_package.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(cd "$1" && pwd)
work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
cc=${CC:-cc}

echo "== C host, pkg-config"
flags=$(pkg-config --cflags --libs stickerplay)
rpath="-Wl,-rpath,$(pkg-config --variable=libdir stickerplay)"  # for a shared library
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Werror ${EXAMPLE_FLAGS:-} "$here/c_host/main.c" -o "$work/c_host" \
  $flags $rpath
"$work/c_host" "$work/c_host_data"

echo "== C++ host, CMake package"
cmake -S "$here/cmake_consumer" -B "$work/cmake_consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror ${EXAMPLE_FLAGS:-}" >/dev/null
cmake --build "$work/cmake_consumer" >/dev/null
"$work/cmake_consumer/wall_flick_host" "$work/wall_flick_data" "$here/../samples/wall_flick/config.json"
