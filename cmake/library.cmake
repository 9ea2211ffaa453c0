# The facility and the picture files as a library, for programs of their own.
#
#   cmake --install build --prefix PREFIX [--component Development]
#       (the games alone: --component Games)
#       include/facility/*.h, include/pictures/*.h
#       include/facility/session/*.h (the session and program layer)
#       LIB/libfacility_{core,memory,sdl,desktop,png,gif}.a, libfacility_session_*.a
#       LIB/cmake/facility/: find_package(facility) gives facility::core,
#         facility::memory, facility::sdl, facility::desktop, facility::png,
#         facility::gif, facility::pictures (both picture files),
#         facility::session (a program's shape and live loop) and
#         facility::replay (its replay program and player)
#       LIB/pkgconfig/: facility.pc (the core), facility-memory.pc,
#         facility-sdl.pc, facility-pictures.pc, facility-session.pc,
#         facility-replay.pc
#       share/doc/libfacility-dev/ (copyright, changelog.gz)
#   cd build && cpack
#       libfacility-dev_<version>_<arch>.deb beside the games' package
#
# LIB is lib/ARCH (lib/x86_64-linux-gnu) where the system has folders by
# architecture, as Debian does, and CMAKE_INSTALL_LIBDIR was left as lib:
# the package's libraries and pkg-config files must lie there, and a user's
# prefix gets the same layout; find_package looks there by itself.
# A program links the core and exactly one backend: facility::sdl (the
# desktop) or facility::memory (pages in memory, scripted keys, a virtual
# clock). The version is the project's, as the programs' --version says it.
# The web build installs no library; it builds the example for a page of
# its own, on the installed names of what it links.
if(EMSCRIPTEN)
  foreach(pair facility_core:core facility_web:sdl facility_memory:memory
               program_shape:session replay_run:replay)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 target)
    list(GET pair 1 name)
    add_library(facility::${name} ALIAS ${target})
  endforeach()
  add_subdirectory(${PROJECT_SOURCE_DIR}/examples/square ${CMAKE_BINARY_DIR}/examples/square)
  return()
endif()
include(CMakePackageConfigHelpers)

set(FACILITY_DEV_PACKAGE_NAME libfacility-dev)
set(facility_dev_docs ${CMAKE_INSTALL_DATADIR}/doc/${FACILITY_DEV_PACKAGE_NAME})
set(FACILITY_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND CMAKE_LIBRARY_ARCHITECTURE)
  set(FACILITY_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(facility_cmake_dir ${FACILITY_INSTALL_LIBDIR}/cmake/facility)
set(facility_generated ${CMAKE_BINARY_DIR}/library)

# facility/version.h: the version a program built on the library can print.
configure_file(${CMAKE_CURRENT_LIST_DIR}/library/version.h.in
               ${facility_generated}/include/facility/version.h @ONLY)
target_include_directories(facility_core PUBLIC $<BUILD_INTERFACE:${facility_generated}/include>)

# Installed name (facility::NAME, libfacility_NAME.a) of each library.
set(facility_installed
    facility_core:core facility_memory:memory facility_sdl:sdl facility_sdl_display:desktop
    pictures_png:png pictures_gif:gif)
# The programs keep their link-time optimisation across the installed
# libraries; what is installed must link without it, with any compiler: GCC
# keeps machine code beside its own (stripped at install below), the others
# build these libraries without.
function(facility_installable_archive target)
  if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -ffat-lto-objects)
    else()
      set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    endif()
  endif()
endfunction()

set(facility_targets)
foreach(pair ${facility_installed})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME facility_${name})
  list(APPEND facility_targets ${target})
  facility_installable_archive(${target})
  # The installed names in this build too: the example builds here as well.
  add_library(facility::${name} ALIAS ${target})
endforeach()
add_library(facility_pictures INTERFACE)
target_link_libraries(facility_pictures INTERFACE pictures_png pictures_gif)
add_library(facility::pictures ALIAS facility_pictures)

# The session and program layer: the one shape of a program and its live
# loop, the recorder and F9's kept session (facility::session, with
# facility::sdl), and the replays' run loop and the player (facility::replay,
# with facility::memory), with what they stand on. Their headers go to
# include/facility/session/ and are included by their plain names.
set(facility_session_installed
    program_common:session_messages replay_common:session_files session:session_recorder
    program_options:session_options)
if(TARGET session_link)
  list(APPEND facility_session_installed session_link:session_link)
endif()
set(facility_session_interfaces program_shape:session replay_run:replay page_session:page_session)
foreach(pair ${facility_session_installed} ${facility_session_interfaces})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${target} INTERFACE
                             $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/facility/session>)
  add_library(facility::${name} ALIAS ${target})
  list(APPEND facility_targets ${target})
endforeach()
foreach(installed ${facility_session_installed})
  string(REPLACE ":" ";" pair ${installed})
  list(GET pair 0 target)
  list(GET pair 1 name)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME facility_${name})
  list(APPEND facility_installed ${installed})
  facility_installable_archive(${target})
endforeach()
# The games' own state writers stay behind: they are the games', not the layer's.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/session/ ${PROJECT_SOURCE_DIR}/programs/shape/
                  ${PROJECT_SOURCE_DIR}/programs/replay/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/facility/session COMPONENT Development
        FILES_MATCHING PATTERN "*.h" PATTERN "arena_state.h" EXCLUDE
        PATTERN "fountain_state.h" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/programs/web/page_session.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/facility/session COMPONENT Development)

install(TARGETS ${facility_targets} EXPORT facilityTargets
        ARCHIVE DESTINATION ${FACILITY_INSTALL_LIBDIR} COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# As Debian strips a static library: no debugging sections, no compiler's
# notes and no link-time code; the members' times and owners zeroed, so that
# the same build installs the same bytes. GNU strip: its section names take
# wildcards as they are.
find_program(FACILITY_STRIP NAMES strip)
if(FACILITY_STRIP)
  set(archives)
  foreach(pair ${facility_installed})
    string(REGEX REPLACE ".*:" "" name ${pair})
    list(APPEND archives
         "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FACILITY_INSTALL_LIBDIR}/libfacility_${name}.a")
  endforeach()
  install(CODE "execute_process(COMMAND \"${FACILITY_STRIP}\" --strip-debug
                  --remove-section=.comment --remove-section=.note
                  --remove-section=.gnu.lto_* --remove-section=.gnu.debuglto_*
                  --enable-deterministic-archives ${archives}
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT Development)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/facility/include/facility
                  ${PROJECT_SOURCE_DIR}/pictures/include/pictures
                  ${facility_generated}/include/facility
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
        FILES_MATCHING PATTERN "*.h")

# The CMake package: the targets and what they link, found again where the
# package is used.
install(EXPORT facilityTargets NAMESPACE facility:: DESTINATION ${facility_cmake_dir}
        COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/library/facilityConfig.cmake.in
                              ${facility_generated}/facilityConfig.cmake
                              INSTALL_DESTINATION ${facility_cmake_dir})
write_basic_package_version_file(${facility_generated}/facilityConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${facility_generated}/facilityConfig.cmake
              ${facility_generated}/facilityConfigVersion.cmake
        DESTINATION ${facility_cmake_dir} COMPONENT Development)

# The pkg-config files find the prefix from where they lie, so that the same
# file serves a prefix of the user's and the package's /usr.
file(RELATIVE_PATH FACILITY_PC_PREFIX /${FACILITY_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" FACILITY_PC_PREFIX "\${pcfiledir}/${FACILITY_PC_PREFIX}")
foreach(pc facility facility-memory facility-sdl facility-pictures facility-session
       facility-replay)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/library/${pc}.pc.in ${facility_generated}/${pc}.pc
                 @ONLY)
  install(FILES ${facility_generated}/${pc}.pc DESTINATION ${FACILITY_INSTALL_LIBDIR}/pkgconfig
          COMPONENT Development)
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/docs/debian/${FACILITY_DEV_PACKAGE_NAME}/changelog.in
               ${facility_generated}/changelog @ONLY)
add_custom_command(OUTPUT ${facility_generated}/changelog.gz
                   COMMAND gzip -9n -c ${facility_generated}/changelog >
                           ${facility_generated}/changelog.gz
                   DEPENDS ${facility_generated}/changelog VERBATIM)
add_custom_target(facility_dev_docs ALL DEPENDS ${facility_generated}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/${FACILITY_DEV_PACKAGE_NAME}/copyright
              ${facility_generated}/changelog.gz
        DESTINATION ${facility_dev_docs} COMPONENT Development)

# Two Debian packages from the one build: the games' and the library's.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} Development)
string(TOUPPER ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME} games_component)
set(CPACK_DEBIAN_${games_component}_PACKAGE_NAME ${ARENA_PACKAGE_NAME})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${FACILITY_DEV_PACKAGE_NAME})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
# What its CMake package and pkg-config files find again.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libsdl2-dev (>= 2.0.10), libx11-dev, libwayland-dev, libpng-dev (>= 1.6.0), libgif-dev (>= 5.1), zlib1g-dev")
# Each package its own summary line: CPack would put the one summary before
# both descriptions.
file(READ ${CPACK_PACKAGE_DESCRIPTION_FILE} games_description)
set(CPACK_DEBIAN_${games_component}_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${games_description}")
file(READ ${PROJECT_SOURCE_DIR}/docs/debian/${FACILITY_DEV_PACKAGE_NAME}/description
     facility_dev_description)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "frame-buffer facility for 2D programs (development files)\n${facility_dev_description}")
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)

# The example built as a user builds it, against the library installed in a
# scratch prefix, both through find_package and through pkg-config; its
# frame checked on pages in memory, then its window under Xvfb. Sanitizer
# builds install libraries that a plain program cannot link.
# The example in this build, on every build: its frame's check under the
# sanitizers too.
if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/examples/square ${CMAKE_BINARY_DIR}/examples/square)
  add_test(NAME example.square_check COMMAND square_check)
  set_tests_properties(example.square_check PROPERTIES TIMEOUT 30 LABELS unit)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/library ${CMAKE_BINARY_DIR}/tests/library)
endif()

if(BUILD_TESTING AND SANITIZE STREQUAL "")
  set(example_work ${CMAKE_BINARY_DIR}/library-example)
  add_test(NAME library_example
           COMMAND ${PROJECT_SOURCE_DIR}/tests/library/example_test.sh build ${CMAKE_BINARY_DIR}
                   ${example_work} ${PROJECT_SOURCE_DIR}/examples/square
                   ${FACILITY_INSTALL_LIBDIR} ${PROJECT_VERSION} ${CMAKE_CXX_COMPILER})
  set_tests_properties(library_example PROPERTIES TIMEOUT 300 LABELS package
                       FIXTURES_SETUP library_example)
  add_test(NAME library_example_window
           COMMAND ${PROJECT_SOURCE_DIR}/tests/library/example_test.sh window ${example_work})
  set_tests_properties(library_example_window PROPERTIES TIMEOUT 60 LABELS "package;display"
                       FIXTURES_REQUIRED library_example)
endif()
