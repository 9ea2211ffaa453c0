# cmake -DBUILD_DIR=... -DOUT=... -DSOURCE_DIR=... -DCPACK=... [-DLIBRARY_DIR=...]
#       -DBUILD_TYPE=... -P check-package.cmake
# Builds the Debian packages from the build in BUILD_DIR into OUT: the
# games' and, with LIBRARY_DIR (where the library is installed under the
# prefix), the library's libfacility-dev. Lists them, checks every file they
# must hold and runs lintian on them, which must report no error and no
# warning.
set(programs_dir games)
include(${CMAKE_CURRENT_LIST_DIR}/installed-files.cmake)

function(run)  # command... ; fails the test with the command's output
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${failed}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${OUT})
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT})
file(GLOB debs ${OUT}/arena-games_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one arena-games_*.deb in ${OUT}, found '${debs}'")
endif()

# The listing: every expected file under /usr, and nothing else but folders.
function(check_listing deb expected)
  run(dpkg-deb -c ${deb})
  string(REPLACE "\n" ";" lines "${out}")
  set(listed)
  foreach(line ${lines})
    if(line MATCHES "^[-l][^ ]+ +root/root +[0-9]+ [^ ]+ [^ ]+ \\./usr/([^ ]+)")
      list(APPEND listed ${CMAKE_MATCH_1})
    elseif(line MATCHES "^d[^ ]+ +root/root ")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "unexpected entry (not root/root, or outside /usr): ${line}")
    endif()
  endforeach()
  list(SORT listed)
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "${deb} holds\n  '${listed}'\nexpected under /usr\n  '${expected}'")
  endif()
endfunction()
check_listing(${debs} "${expected_files}")

run(dpkg-deb -f ${debs} Package Section Maintainer Depends Description)
foreach(field "Package: arena-games" "Section: games" "Maintainer: [^<\n]+ <[^@>\n]+@[^>\n]+>"
              "Depends: [^\n]*libsdl2-2\\.0-0" "\n \\.\n")
  if(NOT out MATCHES "${field}")
    message(FATAL_ERROR "control lacks '${field}':\n${out}")
  endif()
endforeach()

set(root ${OUT}/root)
run(dpkg-deb -x ${debs} ${root})
set(usr ${root}/usr)
foreach(program ${installed_programs})
  has_symbols(${usr}/games/${program} symbols)
  if(symbols)
    message(FATAL_ERROR "/usr/games/${program} is not stripped")
  endif()
endforeach()

# Each menu entry starts its program by name from the games folder and
# names an icon present at every size, each a PNG of that size.
foreach(program ${menu_programs})
  file(READ ${usr}/share/applications/${program}.desktop entry)
  foreach(line "Exec=${program}\n" "Icon=${program}\n" "Categories=Game;" "Type=Application\n")
    string(FIND "${entry}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}.desktop lacks '${line}'")
    endif()
  endforeach()
  foreach(size ${icon_sizes})
    set(icon ${usr}/share/icons/hicolor/${size}x${size}/apps/${program}.png)
    run(identify -format "%m %wx%h" ${icon})
    if(NOT out STREQUAL "PNG ${size}x${size}")
      message(FATAL_ERROR "${icon}: '${out}', expected a PNG of ${size}x${size}")
    endif()
  endforeach()
endforeach()

# The locked camera's ship points up from the middle: at 256 pixels, eight
# to a drawn pixel, its nose (drawn at 16, 6) is red, in RGB order.
run(convert ${usr}/share/icons/hicolor/256x256/apps/arena_lockcam.png
    -format "%[pixel:p{132,52}]" info:)
if(NOT out STREQUAL "srgb(250,0,0)")
  message(FATAL_ERROR "arena_lockcam.png: the ship's nose is '${out}', not red")
endif()

# Each manual page opens as section 6 and names its program.
foreach(page ${manual_pages})
  run(gzip -dc ${usr}/share/man/man6/${page}.6.gz)
  if(NOT out MATCHES "^\\.TH [A-Z_]+ 6 " OR NOT out MATCHES "\\.SH NAME\n[^\n]*${page}")
    message(FATAL_ERROR "${page}.6.gz is not the section-6 page of ${page}")
  endif()
endforeach()

# The copyright file carries the licence's copyright line.
file(READ ${SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" line "${license}")
set(licence_holder "${CMAKE_MATCH_1}")
file(READ ${usr}/share/doc/arena-games/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
   OR NOT copyright MATCHES "\nCopyright: ${CMAKE_MATCH_1}\n" OR NOT copyright MATCHES "License: Expat")
  message(FATAL_ERROR "copyright is not the machine-readable form of LICENSE ('${line}')")
endif()
run(gzip -dc ${usr}/share/doc/arena-games/changelog.gz)
if(NOT out MATCHES "^arena-games \\([0-9.]+\\) [a-z]+; urgency=")
  message(FATAL_ERROR "changelog.gz does not open with a Debian changelog entry:\n${out}")
endif()

# The library's package: its files, its control, its documents, and
# archives of plain machine code that any linker takes.
set(dev_deb)
if(LIBRARY_DIR)
  file(GLOB dev_deb ${OUT}/libfacility-dev_*.deb)
  list(LENGTH dev_deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one libfacility-dev_*.deb in ${OUT}, found '${dev_deb}'")
  endif()
  check_listing(${dev_deb} "${development_files}")
  run(dpkg-deb -f ${dev_deb} Package Section Maintainer Depends Description)
  foreach(field "Package: libfacility-dev" "Section: libdevel" "Maintainer: [^<\n]+ <[^@>\n]+@[^>\n]+>"
                "Depends: [^\n]*libsdl2-dev" "Depends: [^\n]*libgif-dev"
                "Description: [^\n]*\\(development files\\)\n" "\n \\.\n")
    if(NOT out MATCHES "${field}")
      message(FATAL_ERROR "libfacility-dev's control lacks '${field}':\n${out}")
    endif()
  endforeach()
  set(dev_root ${OUT}/dev-root)
  run(dpkg-deb -x ${dev_deb} ${dev_root})
  set(dev_usr ${dev_root}/usr)
  foreach(name ${library_names})
    set(archive ${dev_usr}/${LIBRARY_DIR}/libfacility_${name}.a)
    run(readelf -S --wide ${archive})
    if(out MATCHES "\\.gnu\\.lto_" OR NOT out MATCHES "\\.text")
      message(FATAL_ERROR "libfacility_${name}.a is not plain machine code:\n${out}")
    endif()
  endforeach()
  file(READ ${dev_usr}/share/doc/libfacility-dev/copyright copyright)
  if(NOT copyright MATCHES "\nCopyright: ${licence_holder}\n" OR NOT copyright MATCHES "License: Expat")
    message(FATAL_ERROR "libfacility-dev's copyright is not the machine-readable form of LICENSE")
  endif()
  run(gzip -dc ${dev_usr}/share/doc/libfacility-dev/changelog.gz)
  if(NOT out MATCHES "^arena-games \\([0-9.]+\\) [a-z]+; urgency=")
    message(FATAL_ERROR "libfacility-dev's changelog.gz does not open with a Debian changelog entry:\n${out}")
  endif()
endif()

run(lintian --fail-on error,warning --tag-display-limit 0 ${debs} ${dev_deb})
message(STATUS "lintian:\n${out}")
file(REMOVE_RECURSE ${OUT})
