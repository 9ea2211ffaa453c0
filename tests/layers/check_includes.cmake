# Fails naming every include that crosses the seam or reaches past a layer:
#
# - a backend (facility/src/sdl/, facility/src/web/, the in-memory backend
#   facility/src/display_memory.cpp) includes of the core's own headers only
#   platform.h and the helpers it names there; the rest of facility/src/
#   (the pages as the core keeps them above all) is the core's;
# - a test header (facility/testing.h, arena_testing.h, fountain_testing.h)
#   is included by tests and benchmarks, and by the library that defines
#   what it declares, never by a program, a layer above or a public header.
#
#   cmake -DSOURCE_DIR=... -P check_includes.cmake
cmake_minimum_required(VERSION 3.20)
set(backend_helpers platform.h keymap.h pixels.h rect_merge.h font.h)

# The quoted and bracketed includes of `file`, one a list item.
function(includes_of file result)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${result} ${names} PARENT_SCOPE)
endfunction()

set(faults)

file(GLOB core_headers RELATIVE ${SOURCE_DIR}/facility/src ${SOURCE_DIR}/facility/src/*.h)
set(core_own ${core_headers})
list(REMOVE_ITEM core_own ${backend_helpers})
if(NOT "screen_state.h" IN_LIST core_own)
  list(APPEND faults "facility/src/screen_state.h is gone: this check reads no core header")
endif()
file(GLOB_RECURSE backend_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/facility/src/sdl/*.cpp
     ${SOURCE_DIR}/facility/src/sdl/*.h ${SOURCE_DIR}/facility/src/web/*.cpp
     ${SOURCE_DIR}/facility/src/web/*.h)
list(APPEND backend_files facility/src/display_memory.cpp)
foreach(file ${backend_files})
  includes_of(${SOURCE_DIR}/${file} names)
  foreach(name ${names})
    get_filename_component(base ${name} NAME)
    string(REGEX REPLACE "^(\\.\\./)+" "" plain ${name})
    if(plain STREQUAL base AND base IN_LIST core_own)
      list(APPEND faults "${file} includes the core's own ${name}, not the seam")
    endif()
  endforeach()
endforeach()

set(test_headers facility/testing.h arena_testing.h fountain_testing.h)
# Where each is defined, beside tests/ and bench/.
set(defined_in_facility/testing.h "^facility/src/[^/]+\\.cpp$")
set(defined_in_arena_testing.h "^arena/[^/]+\\.cpp$")
set(defined_in_fountain_testing.h "^fountain/[^/]+\\.cpp$")
set(sources)
foreach(dir facility arena fountain pictures session programs examples)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND sources ${found})
endforeach()
foreach(file ${sources})
  includes_of(${SOURCE_DIR}/${file} names)
  foreach(header ${test_headers})
    if(header IN_LIST names AND NOT file MATCHES "${defined_in_${header}}")
      list(APPEND faults "${file} includes the test header ${header}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
list(LENGTH backend_files backends)
list(LENGTH sources others)
message(STATUS "${backends} backend files through the seam; ${others} files without the test headers")
