# Cross-builds for 64-bit ARM Linux with Debian's cross compiler, against the
# arm64 libraries installed beside the host's (multiarch), and runs the built
# programs under qemu's user-mode emulator, so that ctest and the test
# discovery work on an x86-64 machine.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads the arm64 .pc files only (MPFR), never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The programs run on the arm64 loader and C and C++ runtime installed
# beside the host's (no -L /usr/aarch64-linux-gnu: the cross compiler's loader
# would then load the multiarch C library of another build, and hang in
# pthread_create).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
