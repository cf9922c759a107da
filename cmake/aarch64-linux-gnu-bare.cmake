# The arm64 cross compiler of aarch64-linux-gnu.cmake without Debian's multiarch libraries: an
# empty sysroot takes /usr/include and /usr/lib/aarch64-linux-gnu off the compiler's own search
# paths, leaving its runtime (libc, libstdc++) alone. For builds against a prefix made by
# scripts/build-deps.sh, whose toolchain.cmake confines CMake's finds to that prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT --sysroot=/nonexistent)
set(CMAKE_CXX_FLAGS_INIT --sysroot=/nonexistent)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
