# Installation and the Debian package.
#
#   cmake --install build --prefix ~/.local [--strip]
#       bin/: arena, arena_lockcam, fountain and their replay programs
#       share/man/man6/, share/applications/, share/icons/hicolor/,
#       share/doc/arena-games/ (copyright, changelog.gz)
#       and the library (cmake/library.cmake): include/, lib/ARCH/
#   cd build && cpack
#       arena-games_<version>_<arch>.deb: the same files under /usr, the
#       programs in /usr/games, stripped; and libfacility-dev
include(GNUInstallDirs)
# The games' files: the install rules that name no component of their own
# (cmake --install build --component Games installs them alone).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Games)

set(ARENA_PACKAGE_NAME arena-games)
# Replace with the address of whoever publishes the package.
set(ARENA_MAINTAINER "The arena-games developers <developers@arena-games.invalid>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(arena_programs arena arena_lockcam fountain)
set(arena_replays arena_replay arena_lockcam_replay fountain_replay)
set(arena_docs ${CMAKE_INSTALL_DATADIR}/doc/${ARENA_PACKAGE_NAME})
set(arena_staging ${CMAKE_BINARY_DIR}/package-files)

foreach(program ${arena_programs} ${arena_replays})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The menu icons: drawn by programs/icons at build time.
add_subdirectory(${PROJECT_SOURCE_DIR}/programs/icons ${CMAKE_BINARY_DIR}/programs/icons)
install(DIRECTORY ${ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${PROJECT_SOURCE_DIR}/docs/desktop/arena.desktop
              ${PROJECT_SOURCE_DIR}/docs/desktop/arena_lockcam.desktop
              ${PROJECT_SOURCE_DIR}/docs/desktop/fountain.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Manual pages and the changelog are installed compressed as Debian has
# them: gzip -9 without a name or time stamp, so that builds are repeatable.
set(compressed)
foreach(page arena arena_lockcam fountain arena_replay fountain_replay)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.6)
  set(target ${arena_staging}/man6/${page}.6.gz)
  add_custom_command(OUTPUT ${target}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${arena_staging}/man6
                     COMMAND gzip -9n -c ${source} > ${target}
                     DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${target})
endforeach()
# arena_lockcam_replay shares the page of arena_replay.
file(MAKE_DIRECTORY ${arena_staging}/man6)
file(CREATE_LINK arena_replay.6.gz ${arena_staging}/man6/arena_lockcam_replay.6.gz SYMBOLIC)

configure_file(${PROJECT_SOURCE_DIR}/docs/debian/changelog.in ${arena_staging}/changelog @ONLY)
add_custom_command(OUTPUT ${arena_staging}/changelog.gz
                   COMMAND gzip -9n -c ${arena_staging}/changelog > ${arena_staging}/changelog.gz
                   DEPENDS ${arena_staging}/changelog VERBATIM)
list(APPEND compressed ${arena_staging}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(DIRECTORY ${arena_staging}/man6 DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${arena_staging}/changelog.gz
        DESTINATION ${arena_docs})

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME ${ARENA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The arena-games developers")
set(CPACK_PACKAGE_CONTACT "${ARENA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "top-down space combat game and a particle fountain")
# Wrapped in the file; CPack indents it as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/docs/debian/description)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps names the SDL2, libpng, giflib, C and C++ runtimes the
# programs link; where it is missing they are named by hand.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libsdl2-2.0-0 (>= 2.0.10), libpng16-16 (>= 1.6.0), libgif7 (>= 5.1), libstdc++6, libc6")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A plain install puts the programs in bin/, where a user's PATH looks; the
# package moves them to /usr/games, Debian's place for games.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-games-dir.cmake)
set(CPACK_ARENA_BINDIR ${CMAKE_INSTALL_BINDIR})
# The library's headers, libraries and package files, and its own package.
include(${CMAKE_CURRENT_LIST_DIR}/library.cmake)
include(CPack)

if(BUILD_TESTING AND TARGET arena AND TARGET arena_lockcam AND TARGET fountain)
  # What cmake --install puts where, programs stripped.
  add_test(NAME install_files
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLIBRARY_DIR=${FACILITY_INSTALL_LIBDIR}
                   -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check-install.cmake)
  set_tests_properties(install_files PROPERTIES TIMEOUT 60 LABELS package)
endif()

# The Debian package, built, listed, checked file by file and passed through
# lintian. Packages are made from plain builds, not sanitizer ones.
if(BUILD_TESTING AND SANITIZE STREQUAL "")
  add_test(NAME debian_package
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DOUT=${CMAKE_BINARY_DIR}/package-check -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DLIBRARY_DIR=${FACILITY_INSTALL_LIBDIR} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check-package.cmake)
  set_tests_properties(debian_package PROPERTIES TIMEOUT 300 LABELS package)
endif()
