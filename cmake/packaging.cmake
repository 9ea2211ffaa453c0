# Installation and the Debian package: the three programs go to bin/.
#   cmake --install build --prefix DIR
#   cd build && cpack            (makes arena-family_<version>_<arch>.deb)
include(GNUInstallDirs)

foreach(program arena arena_lockcam fountain)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "arena-family")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The arena family developers")
set(CPACK_PACKAGE_CONTACT "The arena family developers <arena-family@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "arena, arena_lockcam and fountain: real-time 2D graphics programs")
set(CPACK_PACKAGE_DESCRIPTION
    "arena is a top-down space-combat game in a closed arena seen through a 640x480 view; \
arena_lockcam is the same game with the camera locked to the ship; fountain streams ten \
thousand particles from the corner of an 800x600 screen. All three run full screen, \
scaled with the aspect kept, and are played with the keyboard.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# dpkg-shlibdeps names the SDL2, C and C++ runtimes the programs link; where
# it is missing the SDL2 runtime is named by hand.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.10), libstdc++6, libc6")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

# The install puts the three programs into bin/ and nothing else there.
if(BUILD_TESTING AND TARGET arena AND TARGET arena_lockcam AND TARGET fountain)
  add_test(NAME install_programs
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                   -P ${CMAKE_CURRENT_LIST_DIR}/check-install.cmake)
  set_tests_properties(install_programs PROPERTIES TIMEOUT 60 LABELS unit)
endif()
