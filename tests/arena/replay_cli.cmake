# The replay programs' command line: the JSON Lines they write, the page
# dumps and the key script from standard input.
#   cmake -DREPLAY=... -DLOCKED=0|1 -DWORK=dir -P replay_cli.cmake
file(MAKE_DIRECTORY ${WORK})

function(run_replay)  # args...; sets out, err, status in the caller
  execute_process(COMMAND ${REPLAY} ${ARGN}
    OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE s)
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
  set(status "${s}" PARENT_SCOPE)
endfunction()

# Line 0 and one line a frame; only line 0 carries the stars and planets.
run_replay(--frames 2 --seed 5)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a good run exits 0, got ${status}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "--frames 2 writes 3 lines, got ${count}")
endif()
list(GET lines 0 line0)
list(GET lines 2 line2)
if(NOT line0 MATCHES "^{\"frame\":0," OR NOT line0 MATCHES "\"stars\":\\[\\[" OR
   NOT line0 MATCHES "\"planets\":\\[\\[")
  message(FATAL_ERROR "line 0 is frame 0 with the stars and planets")
endif()
if(NOT line2 MATCHES "^{\"frame\":2," OR line2 MATCHES "stars")
  message(FATAL_ERROR "the last line is frame 2, without the stars")
endif()
if(LOCKED)
  if(line2 MATCHES "inertia")
    message(FATAL_ERROR "the locked build has no inertia fields")
  endif()
  if(NOT line2 MATCHES "\"CameraX\":680,\"CameraY\":760,")
    message(FATAL_ERROR "the locked camera is written as integers")
  endif()
elseif(NOT line2 MATCHES "\"camera_xinertia\":0,\"camera_yinertia\":0,")
  message(FATAL_ERROR "the inertial build writes its inertia")
endif()

# A page dump of the frame drawn, and Escape from a key script on standard
# input ending the run after the frame that saw it; --jsonl prints the lines
# beside the dump.
file(WRITE ${WORK}/keys.txt "# Escape from frame 3 on\n2\n5 1 57\n")
file(REMOVE ${WORK}/page.ppm)
execute_process(COMMAND ${REPLAY} --frames 10 --seed 5 --keys - --dump 2:${WORK}/page.ppm --jsonl
  INPUT_FILE ${WORK}/keys.txt
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Escape run exits 0, got ${status}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "Escape held at frame 3's poll ends the run after line 3, got ${count} lines")
endif()
if(NOT EXISTS ${WORK}/page.ppm)
  message(FATAL_ERROR "--dump 2:FILE writes the page")
endif()
file(SIZE ${WORK}/page.ppm size)
math(EXPR want "15 + 640 * 480 * 3")
file(READ ${WORK}/page.ppm header LIMIT 15)
if(NOT size EQUAL want OR NOT header STREQUAL "P6\n640 480\n255\n")
  message(FATAL_ERROR "a 640x480 P6 page with maxval 255 is ${want} bytes, got ${size}")
endif()
# The command lines and inputs the replays refuse or fail on are one table
# in tests/sessions/failures_test.cpp.

# Without --jsonl a dump prints nothing on standard output, and says on
# standard error what it wrote; the page is the same.
file(RENAME ${WORK}/page.ppm ${WORK}/page_with_lines.ppm)
execute_process(COMMAND ${REPLAY} --frames 10 --seed 5 --keys - --dump 2:${WORK}/page.ppm
  INPUT_FILE ${WORK}/keys.txt
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "a dump alone exits 0 with nothing on standard output, got ${status}: ${out}")
endif()
if(NOT err MATCHES "^arena(_lockcam)?_replay: ran 3 frames; wrote '[^']*page.ppm' \\(frame 2\\)\n$")
  message(FATAL_ERROR "a dump alone says what it wrote in one line, got: ${err}")
endif()
file(SHA256 ${WORK}/page.ppm quiet)
file(SHA256 ${WORK}/page_with_lines.ppm loud)
if(NOT quiet STREQUAL loud)
  message(FATAL_ERROR "the dump is the same page with or without the lines")
endif()
