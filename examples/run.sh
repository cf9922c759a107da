#!/usr/bin/env bash
# Builds and runs the examples against an installed stickerplay:
#   examples/run.sh PREFIX WORK_FOLDER
# The C host twice, with a plain Makefile and pkg-config --static and as a C-only CMake project
# (no C++ compiler reachable), then the C++ host as a CMake project; all with find_package or
# pkg-config alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(cd "$1" && pwd)
work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
flags="-Wall -Wextra -Werror ${EXAMPLE_FLAGS:-}"

echo "== C host, Makefile and pkg-config --static"
mkdir -p "$work/c_host_make"
rpath="-Wl,-rpath,$(pkg-config --variable=libdir stickerplay)"  # for a shared library
make -s -C "$work/c_host_make" -f "$here/c_host/Makefile" CFLAGS="$flags" \
  LDFLAGS="${EXAMPLE_FLAGS:-} $rpath"
"$work/c_host_make/c_host" "$work/c_host_data"

echo "== C host, C-only CMake project"
CXX=/nonexistent/c++ cmake -S "$here/c_host" -B "$work/c_host_cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$flags" >/dev/null
cmake --build "$work/c_host_cmake" >/dev/null
"$work/c_host_cmake/c_host" "$work/c_host_cmake_data"

echo "== C++ host, CMake package"
cmake -S "$here/cmake_consumer" -B "$work/cmake_consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake_consumer" >/dev/null
"$work/cmake_consumer/wall_flick_host" "$work/wall_flick_data" "$here/../samples/wall_flick/config.json"
