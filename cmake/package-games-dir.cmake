# Run by CPack once the files are staged: the programs move from bin/ to
# games/ under the package's /usr. With a package per component the games'
# files are staged in a folder of their own, Games/ (the library's in
# Development/).
set(usr ${CPACK_TEMPORARY_DIRECTORY}/usr)
if(IS_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}/Games)
  set(usr ${CPACK_TEMPORARY_DIRECTORY}/Games/usr)
endif()
if(NOT IS_DIRECTORY ${usr}/${CPACK_ARENA_BINDIR})
  message(FATAL_ERROR "no ${usr}/${CPACK_ARENA_BINDIR} to move to games/")
endif()
file(RENAME ${usr}/${CPACK_ARENA_BINDIR} ${usr}/games)
