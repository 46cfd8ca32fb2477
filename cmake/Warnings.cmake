# SPDX-License-Identifier: GPL-3.0-or-later
# Every target of the project compiles with these warnings. QEV_WERROR turns them into errors:
# scripts/build and CI switch it on; a plain build for users leaves it off, so that a newer
# compiler's new (or false) warning never stops a build.
option(QEV_WERROR "Treat compiler warnings as errors" OFF)
add_library(qev_warnings INTERFACE)
if(MSVC)
  # (A build with MSVC on Windows, README "Windows".)
  target_compile_options(qev_warnings INTERFACE /W4 /permissive- /utf-8
    $<$<BOOL:${QEV_WERROR}>:/WX>)
  return()
endif()
target_compile_options(qev_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>
  # GCC 12 warns falsely about "literal" + std::string once inlined at -O3 (GCC bug 105329,
  # fixed in GCC 13): "memcpy accessing 9223372036854775810 or more bytes ... may overlap".
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${QEV_WERROR}>:-Werror>)
