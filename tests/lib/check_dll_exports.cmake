# SPDX-License-Identifier: GPL-3.0-or-later
# qev.dll exports exactly the fourteen functions of qev.h, each by name at its ordinal (1 to 14
# in the order programs bind them), and both import libraries name those fourteen and nothing
# else. Run as: cmake -DOBJDUMP=... -DDLL=qev.dll -DMINGW_IMPORT=libqev.dll.a
# -DMSVC_IMPORT=qev.lib -P check_dll_exports.cmake
set(expected QevInit QevDeinit QevIsHandleValid QevSetPlugHandler QevSetUnplugHandler
  QevSetEnumerateHandler QevSetDeviceChangeHandler QevSetDataHandler QevEnumerate
  QevCheckoutBySerialNumber QevSend QevReceive QevGetSerialNumber QevFlushInputQueue)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCH "Export Address Table[ \t]+([0-9a-fA-F]+)" _ "${dump}")
math(EXPR count "0x${CMAKE_MATCH_1}")
if(NOT count EQUAL 14)
  message(FATAL_ERROR "qev.dll exports ${count} entries, not 14")
endif()
# "[Ordinal/Name Pointer] Table": one "[ index] Name" line per name; ordinal = base + index.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" names "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_0-9@]+" entries "${names}")
list(LENGTH entries named)
if(NOT named EQUAL 14)
  message(FATAL_ERROR "qev.dll exports ${named} names, not 14:\n${names}")
endif()
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
  math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
  list(FIND expected "${CMAKE_MATCH_2}" position)
  math(EXPR wanted "${position} + 1")
  if(position EQUAL -1 OR NOT ordinal EQUAL wanted)
    message(FATAL_ERROR "qev.dll exports ${CMAKE_MATCH_2} at ordinal ${ordinal}")
  endif()
endforeach()

get_filename_component(tools ${OBJDUMP} DIRECTORY)
get_filename_component(prefix ${OBJDUMP} NAME)
string(REGEX REPLACE "objdump$" "nm" nm "${prefix}")
find_program(NM NAMES ${nm} HINTS ${tools} REQUIRED)
if(NOT EXISTS "${MINGW_IMPORT}" OR NOT EXISTS "${MSVC_IMPORT}")
  message(FATAL_ERROR "an import library is missing: '${MINGW_IMPORT}' '${MSVC_IMPORT}'")
endif()
foreach(library ${MINGW_IMPORT} ${MSVC_IMPORT})
  execute_process(COMMAND ${NM} ${library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__imp_[A-Za-z_0-9]+" imports "${symbols}")
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  set(wanted_imports ${expected})
  list(TRANSFORM wanted_imports PREPEND __imp_)
  list(SORT wanted_imports)
  if(NOT imports STREQUAL wanted_imports)
    message(FATAL_ERROR "${library} names ${imports}")
  endif()
endforeach()
message(STATUS "qev.dll: the fourteen exports at ordinals 1 to 14")
