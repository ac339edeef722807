# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler (the
# POSIX thread model, whose std::thread runs on the winpthreads library),
# and runs the built programs under Wine (scripts/wine-run), so that ctest
# works on the Linux machine. MinGW-w64's `long double` is the same 80-bit x87
# format as on Linux, and GCC's inline assembly is the same: the hardware
# backend gives the same digits.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# Libraries and packages from the MinGW-w64 tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds nothing of the host's (MPFR, which this build does not use).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingw}/lib/pkgconfig)
# nlohmann's JSON library is headers only: the host's serves any target.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "nlohmann_json's CMake package")
# GoogleTest is built from Debian's sources (the googletest package) for the
# target, by tests/CMakeLists.txt.
set(QUORVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")

# Programs that need nothing beyond the DLLs of Windows itself: the C++
# runtime and winpthreads linked in. No link time in the program's header,
# so that the same sources give the same program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

cmake_path(SET CMAKE_CROSSCOMPILING_EMULATOR NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# Tests are listed when ctest runs, under Wine, not when they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
