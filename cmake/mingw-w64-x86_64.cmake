# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the library, the simulator, the core and qevctl for 64-bit Windows on Debian with
# MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread needs), and
# runs the test programs under wine64. scripts/build-windows uses it:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_qev_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qev_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qev_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_qev_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_qev_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest starts every test program through wine (scripts/test-windows gives it a prefix of its
# own in the build folder).
find_program(QEV_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QEV_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEV_WINE64})
endif()
