# QEV_SANITIZE=address,undefined or thread instruments every target of the build.
if(QEV_SANITIZE)
  set(_san_flags -fsanitize=${QEV_SANITIZE} -fno-omit-frame-pointer)
  if(QEV_SANITIZE MATCHES "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()

# Fuzz targets: libFuzzer with address and undefined sanitizers (clang only).
function(qev_add_fuzzer name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE qev_warnings)
endfunction()
