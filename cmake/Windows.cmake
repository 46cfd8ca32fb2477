# SPDX-License-Identifier: GPL-3.0-or-later
# What a Windows build needs beyond the toolchain: every program and DLL in one folder, bin/,
# beside the MinGW runtime they share; ALGLIB built from its sources (QEV_ALGLIB_SOURCE_DIR:
# scripts/build-windows unpacks Debian's source package into the build folder). Cross-built
# on Debian (cmake/mingw-w64-x86_64.cmake), header-only CLI11 and GoogleTest come from
# Debian's own copies; built on Windows, from where CMAKE_PREFIX_PATH finds them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# One copy of the C++ runtime for the whole process: qev.dll, qevsim.dll and the programs hand
# C++ objects to each other (the simulated bus), which separate static copies of libstdc++ and
# winpthreads could not share safely.
set(QEV_WINDOWS_RUNTIME)
set(_qev_mingw_runtime)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_qev_mingw_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
endif()
foreach(dll ${_qev_mingw_runtime})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE _qev_dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(_qev_dll ${_qev_dll} REALPATH)
  if(NOT EXISTS ${_qev_dll})
    message(FATAL_ERROR "The MinGW runtime ${dll} is missing (g++-mingw-w64-x86-64-posix)")
  endif()
  file(COPY ${_qev_dll} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  list(APPEND QEV_WINDOWS_RUNTIME ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
endforeach()

# Header-only libraries of the build machine, seen through a folder that holds nothing else:
# /usr/include itself would put glibc's headers before MinGW's.
set(QEV_WINDOWS_INCLUDE ${PROJECT_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${QEV_WINDOWS_INCLUDE})
if(CMAKE_CROSSCOMPILING)
  file(COPY /usr/include/CLI DESTINATION ${QEV_WINDOWS_INCLUDE})
  set(CLI11_INCLUDE_DIR ${QEV_WINDOWS_INCLUDE} CACHE PATH "CLI11's headers" FORCE)
endif()

# ALGLIB: the parts the Callendar-van Dusen fit and the chi-squared distribution need, compiled
# as Debian compiles them (no defines of its own), linked statically into qevctl.
set(QEV_ALGLIB_SOURCE_DIR "" CACHE PATH "Debian's ALGLIB source package, unpacked")
if(NOT EXISTS ${QEV_ALGLIB_SOURCE_DIR}/src/ap.h)
  message(FATAL_ERROR "QEV_ALGLIB_SOURCE_DIR must name ALGLIB's unpacked source package "
                      "(scripts/build-windows fetches it)")
endif()
# Its headers as the code includes them (<libalglib/...>), as Debian installs them.
file(COPY ${QEV_ALGLIB_SOURCE_DIR}/src/ DESTINATION ${QEV_WINDOWS_INCLUDE}/libalglib
  FILES_MATCHING PATTERN "*.h")
set(_qev_alglib_parts alglibinternal alglibmisc ap integration interpolation kernels_avx2
  kernels_fma kernels_sse2 linalg optimization solvers specialfunctions)
list(TRANSFORM _qev_alglib_parts PREPEND ${QEV_ALGLIB_SOURCE_DIR}/src/)
list(TRANSFORM _qev_alglib_parts APPEND .cpp)
add_library(alglib STATIC ${_qev_alglib_parts})
target_include_directories(alglib SYSTEM PUBLIC ${QEV_WINDOWS_INCLUDE})
# Its own code, not ours: no warnings of the project (it is not built with qev_warnings).
target_compile_options(alglib PRIVATE $<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>)
set(ALGLIB_LIB alglib)
set(ALGLIB_INCLUDE_DIRS ${QEV_WINDOWS_INCLUDE}/libalglib)

if(QEV_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Defines GTest::gtest and GTest::gtest_main, as find_package(GTest) does on Linux.
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
