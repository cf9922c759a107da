#!/usr/bin/env bash
# Builds every library the module links, and what its tests link (GoogleTest, cpp-httplib,
# OpenSSL), from Debian's source packages for a CMake toolchain file, into a prefix:
#   scripts/build-deps.sh TOOLCHAIN_FILE PREFIX
# then configure the module with -DCMAKE_TOOLCHAIN_FILE=PREFIX/toolchain.cmake, which is the given
# toolchain file with every find confined to the prefix (and the platform's own sysroot, if the
# toolchain has one).
#
# Static libraries only, position independent, so they go into libstickerplay whether it is
# static or shared; their pkg-config files are rewritten to name their private dependencies
# publicly (a static-only prefix has nothing else to link). Each library keeps to what the module
# needs: curl speaks HTTP(S) (and file://) only, with OpenSSL; FreeType uses zlib alone, HarfBuzz
# FreeType alone. Autotools and meson builds take their compiler, flags and host
# from the toolchain file through a probe configure. Each library is rebuilt only when its recipe
# below or the toolchain changes, or with SP_DEPS_REFRESH=1 when Debian has a newer source (stamps
# and build logs in PREFIX/.built); sources are fetched and unpacked under PREFIX/.work, which is
# removed afterwards.
#
# EGL and GLES are the platform's: an Android toolchain's sysroot has them; for Linux they are
# staged from Debian's binary packages of libglvnd for the target architecture (the dispatch
# libraries and headers; the driver is the device's). SP_JOBS sets the parallel jobs (default:
# the cores, at most 4).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: build-deps.sh TOOLCHAIN_FILE PREFIX" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$(realpath "$1")
mkdir -p "$2"
prefix=$(realpath "$2")
cores=$(nproc 2>/dev/null || echo 2)
jobs=${SP_JOBS:-$((cores < 4 ? cores : 4))}
work="$prefix/.work"
stamps="$prefix/.built"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# --- The toolchain, as CMake resolves it --------------------------------------------------------
rm -rf "$work" && mkdir -p "$work/probe" "$stamps" "$prefix/include" "$prefix/lib/pkgconfig"
cat >"$work/probe/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(probe C CXX)
set(out "")
foreach(v CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR CMAKE_C_COMPILER CMAKE_CXX_COMPILER
          CMAKE_C_COMPILER_TARGET CMAKE_SYSROOT CMAKE_AR CMAKE_RANLIB CMAKE_STRIP CMAKE_NM
          CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_C_COMPILER_ID)
  string(APPEND out "${v}=${${v}}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/toolchain.txt "${out}")
EOF
cmake -S "$work/probe" -B "$work/probe/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
declare -A tc=()
while IFS='=' read -r key value; do tc[$key]=$value; done <"$work/probe/build/toolchain.txt"
target_flags=()
[ -n "${tc[CMAKE_C_COMPILER_TARGET]}" ] && target_flags+=("--target=${tc[CMAKE_C_COMPILER_TARGET]}")
[ -n "${tc[CMAKE_SYSROOT]}" ] && target_flags+=("--sysroot=${tc[CMAKE_SYSROOT]}")
read -ra c_flags <<<"${tc[CMAKE_C_FLAGS]} -O2 -fPIC -DNDEBUG"
read -ra cxx_flags <<<"${tc[CMAKE_CXX_FLAGS]} -O2 -fPIC -DNDEBUG"
read -ra ld_flags <<<"${tc[CMAKE_EXE_LINKER_FLAGS]}"
cc=("${tc[CMAKE_C_COMPILER]}" "${target_flags[@]}")
cxx=("${tc[CMAKE_CXX_COMPILER]}" "${target_flags[@]}")
host=$("${cc[@]}" -dumpmachine)
system=$(echo "${tc[CMAKE_SYSTEM_NAME]}" | tr '[:upper:]' '[:lower:]')
case "${tc[CMAKE_SYSTEM_PROCESSOR]}" in
  aarch64 | arm64) cpu=aarch64 deb_arch=arm64 openssl_cpu=arm64 ;;
  arm*) cpu=arm deb_arch=armhf openssl_cpu=arm ;;
  x86_64 | AMD64 | amd64) cpu=x86_64 deb_arch=amd64 openssl_cpu=x86_64 ;;
  i?86 | x86) cpu=x86 deb_arch=i386 openssl_cpu=x86 ;;
  *) echo "build-deps: no recipe for the processor ${tc[CMAKE_SYSTEM_PROCESSOR]}" >&2; exit 1 ;;
esac
if [ "$system" = android ]; then
  openssl_target=android-$openssl_cpu
else
  case "$cpu" in
    aarch64) openssl_target=linux-aarch64 ;;
    arm) openssl_target=linux-armv4 ;;
    x86_64) openssl_target=linux-x86_64 ;;
    x86) openssl_target=linux-x86 ;;
  esac
fi
toolchain_key=$(sha256sum <"$work/probe/build/toolchain.txt" | cut -c1-16)

# The toolchain the libraries below and the module build with: finds see the prefix alone.
cat >"$prefix/toolchain.cmake" <<EOF
# Written by scripts/build-deps.sh: $toolchain with every library from $prefix.
include($toolchain)
set(CMAKE_FIND_ROOT_PATH $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The linker follows shared libraries' own dependencies (GLESv2 to GLdispatch) there too.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,$prefix/lib")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,$prefix/lib")
# What the module includes without a find (GLM) is found there too, as in a sysroot.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES $prefix/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES $prefix/include)
set(ENV{PKG_CONFIG_LIBDIR} $prefix/lib/pkgconfig:$prefix/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
EOF

# --- The recipes: each runs in the unpacked source, installs into the prefix -------------------
cmake_build() {  # cmake_build [CMAKE OPTIONS...]: configure, build and install the current source
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    --no-warn-unused-cli -Wno-dev -Wno-deprecated "$@"
  cmake --build _build -j "$jobs"
  cmake --install _build
}
autotools_env() {  # the compiler and flags of the toolchain, for configure scripts
  export CC="${cc[*]}" CXX="${cxx[*]}" AR="${tc[CMAKE_AR]}" RANLIB="${tc[CMAKE_RANLIB]}"
  export STRIP="${tc[CMAKE_STRIP]}" NM="${tc[CMAKE_NM]}"
  export CFLAGS="${c_flags[*]}" CXXFLAGS="${cxx_flags[*]}" CPPFLAGS="-I$prefix/include"
  export LDFLAGS="${ld_flags[*]} -L$prefix/lib"
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
}
meson_cross_file() {  # the toolchain as a meson cross file (which, as CMake, links with the flags)
  list() { printf "'%s', " "$@" | sed 's/, $//'; }
  cat >"$work/cross.ini" <<EOF
[binaries]
c = [$(list "${cc[@]}")]
cpp = [$(list "${cxx[@]}")]
ar = '${tc[CMAKE_AR]}'
strip = '${tc[CMAKE_STRIP]}'
pkgconfig = 'pkg-config'

[built-in options]
c_args = [$(list "${c_flags[@]}")]
cpp_args = [$(list "${cxx_flags[@]}")]
c_link_args = [$(list "${c_flags[@]}" "${ld_flags[@]}" "-L$prefix/lib")]
cpp_link_args = [$(list "${cxx_flags[@]}" "${ld_flags[@]}" "-L$prefix/lib")]

[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'

[host_machine]
system = '$system'
cpu_family = '$cpu'
cpu = '$cpu'
endian = 'little'
EOF
}
meson_build() {  # meson_build [MESON OPTIONS...]
  meson_cross_file
  meson setup _build --cross-file "$work/cross.ini" --prefix "$prefix" --libdir lib \
    --buildtype release --default-library static -Db_staticpic=true "$@"
  ninja -C _build -j "$jobs" install
}

build_zlib() {
  (autotools_env && CHOST=$host ./configure --static --prefix="$prefix")
  make -j "$jobs" libz.a
  cp libz.a "$prefix/lib/"
  cp zlib.h zconf.h "$prefix/include/"
  cp zlib.pc "$prefix/lib/pkgconfig/"
}
build_openssl() {
  # Only the libraries: no apps, no tests, no loadable modules or engines.
  (autotools_env && unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS &&
    ./Configure "$openssl_target" no-shared no-tests no-module no-engine --prefix="$prefix" \
      --libdir=lib --openssldir=/etc/ssl "${c_flags[@]}" &&
    make -j "$jobs" build_libs && make install_dev)
}
build_libpng() {
  cmake_build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
}
build_libjpeg_turbo() {
  # Its own install-folder logic takes a relative library folder as one inside the source.
  cmake_build -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
}
build_curl() {
  # The CA bundle of a Debian-like system; an Android host names its own (the module's caBundle).
  local ca=(-DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs)
  [ "$system" = android ] && ca=(-DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
  # HTTP(S), and file:// which the module refuses itself: a build without it reads a redirect to
  # a file address as a malformed address rather than a protocol refused.
  local off=()
  for p in DICT FTP GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB SMTP TELNET TFTP; do
    off+=("-DCURL_DISABLE_$p=ON")
  done
  cmake_build "${off[@]}" -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON "${ca[@]}"
}
build_mpg123() {
  # The decoding library is what counts; the player it also builds gets no audio output.
  (autotools_env && ./configure --host="$host" --prefix="$prefix" --libdir="$prefix/lib" \
    --disable-shared --enable-static --with-pic --disable-modules --with-audio=dummy \
    --with-default-audio=dummy --enable-network=no --with-cpu="$([ "$cpu" = aarch64 ] && echo aarch64 || echo generic_fpu)" &&
    make -j "$jobs" && make install)
}
build_libsamplerate() {
  cmake_build -DLIBSAMPLERATE_EXAMPLES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SndFile=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON -DCMAKE_DISABLE_FIND_PACKAGE_FFTW=ON
}
build_freetype() {
  cmake_build -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
build_harfbuzz() {
  meson_build -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dgraphite2=disabled -Dtests=disabled \
    -Dintrospection=disabled -Ddocs=disabled -Dbenchmark=disabled
}
build_bullet() {
  cmake_build -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DBUILD_EGL=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DUSE_GLUT=OFF -DINSTALL_LIBS=ON
}
build_libyuv() {
  # Its CMake always adds a shared library and two tools too: only the static one is built, and
  # no JPEG (the module converts camera frames, never MJPEG).
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON
  cmake --build _build -j "$jobs" --target yuv
  cp _build/libyuv.a "$prefix/lib/"
  cp -r include/. "$prefix/include/"
}
build_boost() {
  # Only Boost.JSON (and Boost.Container, which it needs) is compiled; the headers all install.
  local toolset=gcc
  [ "${tc[CMAKE_C_COMPILER_ID]}" = Clang ] && toolset=clang
  # Debian's source drops the build engine's generated parser; its rules regenerate it so.
  (cd tools/build && bison -y -d -o src/engine/jamgram.cpp src/engine/jamgram.y)
  ./bootstrap.sh --with-libraries=json
  {
    echo "using $toolset : target : ${cxx[*]} : <archiver>${tc[CMAKE_AR]} <ranlib>${tc[CMAKE_RANLIB]}"
    printf ' <cxxflags>%s' "${cxx_flags[@]}"
    printf ' <linkflags>%s' "${ld_flags[@]}"
    echo ' ;'
  } >"$work/user-config.jam"
  ./b2 -q -d0 -j "$jobs" --user-config="$work/user-config.jam" --prefix="$prefix" \
    --libdir="$prefix/lib" --with-json toolset="$toolset-target" target-os="$system" \
    link=static variant=release threading=multi install
}
build_glm() {
  # Headers only, and no install rule of its own.
  find glm \( -name '*.hpp' -o -name '*.inl' -o -name '*.h' \) -exec cp --parents -t "$prefix/include/" {} +
}
build_googletest() {
  cmake_build -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
build_cpp_httplib() {
  # Compiled, as Debian ships it: its pkg-config file then carries the TLS switch.
  meson_build -Dcpp-httplib_openssl=enabled -Dcpp-httplib_zlib=disabled \
    -Dcpp-httplib_brotli=disabled -Dcpp-httplib_compile=true -Dcpp-httplib_test=false
}
stage_platform_gl() {  # not a source build: see the top
  local debs="$work/gl-debs" x="$work/gl-x" libdir
  mkdir -p "$debs" "$x"
  (cd "$debs" && apt-get download -q libegl1:"$deb_arch" libgles2:"$deb_arch" \
    libglvnd0:"$deb_arch" libegl-dev:"$deb_arch" libgles-dev:"$deb_arch" libgl-dev:"$deb_arch")
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$x"; done
  libdir=$(dirname "$(find "$x" -name 'libEGL.so.1' | head -n 1)")
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r "$x"/usr/include/{EGL,GLES2,GLES3,KHR} "$prefix/include/"
  cp -P "$libdir"/lib{EGL,GLESv2,GLdispatch}.so* "$prefix/lib/"
  for pc in egl glesv2; do
    sed -e "s|^prefix=.*|prefix=$prefix|" -e 's|^libdir=.*|libdir=${prefix}/lib|' \
      "$libdir/pkgconfig/$pc.pc" >"$prefix/lib/pkgconfig/$pc.pc"
  done
}

# In build order, NAME=SOURCE PACKAGE (the recipe is build_NAME with dashes as underscores).
libraries=(zlib=zlib openssl=openssl libpng=libpng1.6 libjpeg-turbo=libjpeg-turbo curl=curl
  mpg123=mpg123 libsamplerate=libsamplerate freetype=freetype harfbuzz=harfbuzz bullet=bullet
  libyuv=libyuv boost=boost1.81 glm=glm googletest=googletest cpp-httplib=cpp-httplib)
[ "$system" = android ] || libraries+=(gl=libglvnd)

# --- Fetch, unpack, build, stamp ----------------------------------------------------------------
need() {  # the Debian packages the builds themselves run with
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "build-deps: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
prepared=""
prepare() {  # the build tools, and a deb-src entry for every deb entry of this release
  [ -n "$prepared" ] && return
  prepared=1
  need dpkg-dev meson ninja-build cmake pkg-config perl make bison
  local list=/etc/apt/sources.list.d/stickerplay-deb-src.sources codename update=""
  # The platform's GL comes as binary packages of the target's architecture.
  if [ "$system" != android ] && [ "$deb_arch" != "$(dpkg --print-architecture)" ] &&
    ! dpkg --print-foreign-architectures | grep -qx "$deb_arch"; then
    $SUDO dpkg --add-architecture "$deb_arch"
    update=1
  fi
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ -z "$(version_of zlib)" ]; then
    find /etc/apt/sources.list.d -name '*.sources' ! -name "$(basename "$list")" -exec cat {} + |
      awk -v c="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
        /(^|\n)Types:([^\n]* )?deb( |\n)/ && $0 ~ "Suites:[^\n]*" c {
          sub(/Types:[^\n]*/, "Types: deb-src"); print }' | $SUDO tee "$list" >/dev/null
    if [ -f /etc/apt/sources.list ]; then
      sed -n -E "s/^deb (.* $codename[ -].*)/deb-src \1/p" /etc/apt/sources.list |
        $SUDO tee "${list%.sources}.list" >/dev/null
    fi
    update=1
  fi
  if [ -n "$update" ]; then $SUDO apt-get update -qq >&2; fi
}
version_of() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}
unpack() {  # unpack PACKAGE: fetches its source and unpacks it with Debian's patches into $work/src
  local dsc
  rm -rf "$work/dl" "$work/src" && mkdir -p "$work/dl"
  # A mirror may lack the upstream signature (.asc); the archive's checksums still hold.
  (cd "$work/dl" && apt-get source -q --download-only "$1" >/dev/null 2>&1) || true
  dsc=$(ls "$work/dl/$1"_*.dsc 2>/dev/null | head -n 1)
  [ -n "$dsc" ] || { echo "build-deps: apt-get source $1 fetched nothing" >&2; return 1; }
  dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
}

built=0
start=$SECONDS
for entry in "${libraries[@]}"; do
  name=${entry%%=*}
  package=${entry#*=}
  recipe=build_${name//-/_}
  [ "$name" = gl ] && recipe=stage_platform_gl
  key="$toolchain_key-$(declare -f "$recipe" | sha256sum | cut -c1-16)"
  stamp="$stamps/$name"
  have_version="" have_key=""
  [ -f "$stamp" ] && read -r have_version have_key <"$stamp"
  # A built library stays as long as its recipe and the toolchain do, without asking the
  # network; SP_DEPS_REFRESH=1 also asks whether Debian has a newer source.
  [ "$have_key" = "$key" ] && [ -z "${SP_DEPS_REFRESH:-}" ] && continue
  prepare
  version=$(version_of "$package")
  [ "$have_key" = "$key" ] && [ "$have_version" = "$version" ] && continue
  echo "build-deps: $name ($package $version)" >&2
  lib_start=$SECONDS
  log="$prefix/.built/$name.log"
  # In the background, so that set -e holds inside the recipe (an if around it would lift it).
  (
    if [ "$name" != gl ]; then unpack "$package" && cd "$work/src"; fi
    "$recipe"
  ) >"$log" 2>&1 &
  if ! wait $!; then
    tail -n 40 "$log" >&2
    echo "build-deps: $name failed (the whole log: $log)" >&2
    exit 1
  fi
  rm -rf "$work/src" "$work/dl"
  echo "$version $key" >"$stamp"
  echo "build-deps: $name took $((SECONDS - lib_start)) s" >&2
  built=$((built + 1))
done

# A static-only prefix: what a library links privately, its consumer links.
for pc in "$prefix"/lib/pkgconfig/*.pc "$prefix"/share/pkgconfig/*.pc; do
  [ -f "$pc" ] || continue
  awk -v lib="$prefix/lib/" '
    /^Libs.private:/ { sub(/^Libs.private:/, ""); priv_libs = priv_libs $0; next }
    /^Requires.private:/ { sub(/^Requires.private:/, ""); priv_req = priv_req $0; next }
    { lines[++n] = $0 }
    END {
      for (i = 1; i <= n; i++) {
        line = lines[i]
        if (line ~ /^Libs:/) line = line priv_libs
        if (line ~ /^Requires:/) { line = line (priv_req != "" && line !~ /: *$/ ? "," : "") priv_req; req = 1 }
        # The compiler runtime, which some list, is for the compiler driver to add.
        while (sub(/ -l(gcc|gcc_s|c)( |$)/, " ", line)) {}
        sub(/, *$/, "", line)
        # Libraries named by path become -l flags, which pkg-config orders and CMake finds.
        while (match(line, " " lib "lib[^ /]+\\.a")) {
          name = substr(line, RSTART + length(lib) + 4, RLENGTH - length(lib) - 6)
          line = substr(line, 1, RSTART) "-l" name substr(line, RSTART + RLENGTH)
        }
        print line
      }
      if (!req && priv_req != "") print "Requires:" priv_req
    }' "$pc" >"$pc.new" && mv "$pc.new" "$pc"
done
# The libraries' programs and manuals are not needed.
rm -rf "$work" "$prefix/bin" "$prefix/share/doc" "$prefix/share/man"
echo "build-deps: $built of ${#libraries[@]} libraries built in $((SECONDS - start)) s into $prefix" >&2
