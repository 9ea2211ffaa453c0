# cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=... [-DLIBRARY_DIR=...]
#       -DBUILD_TYPE=... -P check-install.cmake
# Installs the build into PREFIX with --strip and checks that it holds exactly
# the expected files: the programs stripped and executable in bin/, the
# manual pages, menu entries, icons and documents under share/, and with
# LIBRARY_DIR (where the build installs the library) the library's files;
# then the Games component alone: the games' files and nothing else.
set(programs_dir bin)
include(${CMAKE_CURRENT_LIST_DIR}/installed-files.cmake)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --strip
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} LIST_DIRECTORIES false ${PREFIX}/*)
list(SORT installed)
set(games_files ${expected_files})
if(LIBRARY_DIR)
  list(APPEND expected_files ${development_files})
  list(SORT expected_files)
endif()
if(NOT installed STREQUAL expected_files)
  message(FATAL_ERROR "installed\n  '${installed}'\nexpected\n  '${expected_files}'")
endif()
foreach(program ${installed_programs})
  execute_process(COMMAND test -x ${PREFIX}/bin/${program} RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
  has_symbols(${PREFIX}/bin/${program} symbols)
  if(symbols)
    message(FATAL_ERROR "bin/${program} was not stripped by --strip")
  endif()
endforeach()
set(link ${PREFIX}/share/man/man6/arena_lockcam_replay.6.gz)
if(NOT IS_SYMLINK ${link} OR NOT EXISTS ${link})
  message(FATAL_ERROR "arena_lockcam_replay.6.gz is not a link to an installed page")
endif()

# The games alone, as their package holds them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component Games
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component Games failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} LIST_DIRECTORIES false ${PREFIX}/*)
list(SORT installed)
if(NOT installed STREQUAL games_files)
  message(FATAL_ERROR "the Games component installed\n  '${installed}'\nexpected\n  '${games_files}'")
endif()
file(REMOVE_RECURSE ${PREFIX})
