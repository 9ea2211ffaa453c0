# The files an install holds, relative to its prefix, with the programs in
# ${programs_dir}: what check-install.cmake and check-package.cmake expect.
set(installed_programs arena arena_lockcam fountain arena_replay arena_lockcam_replay
    fountain_replay)
set(menu_programs arena arena_lockcam fountain)
set(icon_sizes 32 48 64 128 256)
set(manual_pages arena arena_lockcam fountain arena_replay arena_lockcam_replay fountain_replay)

set(expected_files)
foreach(program ${installed_programs})
  list(APPEND expected_files ${programs_dir}/${program})
endforeach()
foreach(program ${menu_programs})
  list(APPEND expected_files share/applications/${program}.desktop)
  foreach(size ${icon_sizes})
    list(APPEND expected_files share/icons/hicolor/${size}x${size}/apps/${program}.png)
  endforeach()
endforeach()
foreach(page ${manual_pages})
  list(APPEND expected_files share/man/man6/${page}.6.gz)
endforeach()
list(APPEND expected_files share/doc/arena-games/copyright share/doc/arena-games/changelog.gz)
list(SORT expected_files)

# The library's files (the Development component), its libraries and
# package files in LIBRARY_DIR: every public header of the source tree in
# SOURCE_DIR and the generated version.h. BUILD_TYPE names the targets' file
# of the build's configuration.
set(library_dir ${LIBRARY_DIR})
if(BUILD_TYPE STREQUAL "")
  set(targets_config noconfig)
else()
  string(TOLOWER ${BUILD_TYPE} targets_config)
endif()
set(library_names core memory sdl desktop png gif session_messages session_files session_recorder
    session_options session_link)
set(pkg_config_names facility facility-memory facility-sdl facility-pictures facility-session
    facility-replay)
set(development_files include/facility/version.h)
foreach(dir facility pictures)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/${dir} ${SOURCE_DIR}/${dir}/include/${dir}/*.h)
  list(APPEND development_files ${headers})
endforeach()
# The session and program layer's headers, the games' state writers aside.
foreach(dir session programs/shape programs/replay)
  file(GLOB headers RELATIVE ${SOURCE_DIR}/${dir} ${SOURCE_DIR}/${dir}/*.h)
  list(REMOVE_ITEM headers arena_state.h fountain_state.h)
  list(TRANSFORM headers PREPEND include/facility/session/)
  list(APPEND development_files ${headers})
endforeach()
list(APPEND development_files include/facility/session/page_session.h)
foreach(name ${library_names})
  list(APPEND development_files ${library_dir}/libfacility_${name}.a)
endforeach()
foreach(name facilityConfig facilityConfigVersion facilityTargets facilityTargets-${targets_config})
  list(APPEND development_files ${library_dir}/cmake/facility/${name}.cmake)
endforeach()
foreach(name ${pkg_config_names})
  list(APPEND development_files ${library_dir}/pkgconfig/${name}.pc)
endforeach()
list(APPEND development_files share/doc/libfacility-dev/copyright
     share/doc/libfacility-dev/changelog.gz)
list(SORT development_files)

# Whether the ELF file `path` still has its symbol table.
function(has_symbols path result)
  execute_process(COMMAND readelf -S --wide ${path} OUTPUT_VARIABLE sections
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf cannot read ${path}")
  endif()
  if(sections MATCHES "\\.symtab")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
