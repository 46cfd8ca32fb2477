# Every target of the project compiles with these warnings, and warnings are errors.
add_library(qev_warnings INTERFACE)
target_compile_options(qev_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
