# cmake -DBUILD_DIR=... -DPREFIX=... -P check-install.cmake
# Installs the build into PREFIX and checks that bin/ holds exactly the three
# programs, each executable.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB installed RELATIVE ${PREFIX} ${PREFIX}/*/*)
list(SORT installed)
set(expected bin/arena bin/arena_lockcam bin/fountain)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed '${installed}', expected '${expected}'")
endif()
foreach(program ${expected})
  execute_process(COMMAND test -x ${PREFIX}/${program} RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${program} is not executable")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
