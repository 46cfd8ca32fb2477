# SPDX-License-Identifier: GPL-3.0-or-later
# QEV_SANITIZE=address,undefined or thread instruments every target of the build.
if(QEV_SANITIZE)
  set(_san_flags -fsanitize=${QEV_SANITIZE} -fno-omit-frame-pointer)
  if(QEV_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

# Fuzz targets: libFuzzer with address and undefined sanitizers (clang only). Undefined
# behaviour ends the run like a crash: left recoverable, UBSan only prints, libFuzzer goes on and
# exits 0, and a finding would pass CI unseen.
set(QEV_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all)

function(qev_add_fuzzer name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${QEV_FUZZ_SANITIZE})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${QEV_FUZZ_SANITIZE})
  target_link_libraries(${name} PRIVATE qev_warnings)
endfunction()

# A library the fuzz targets link: coverage for the fuzzer and the same sanitizers, so that
# what goes wrong inside it is found as in the target itself.
function(qev_instrument_for_fuzzing library)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${QEV_FUZZ_SANITIZE})
endfunction()
