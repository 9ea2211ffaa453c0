# Runs one golden replay and compares its final line with the expected one.
# The run's file names its seed and frame count in two comment lines, and
# may name more options in a third:
#   # seed: 7
#   # frames: 600
#   # options: --particles-at 600
# A key script (NAME.keys) is also given to the replay as its keys. With
# -DREGENERATE=1 the final line is written to EXPECTED instead.
file(READ ${SCRIPT} script_text)
string(REGEX MATCH "# seed: ([0-9.]+)" _ "${script_text}")
set(seed ${CMAKE_MATCH_1})
string(REGEX MATCH "# frames: ([0-9]+)" _ "${script_text}")
set(frames ${CMAKE_MATCH_1})
if(seed STREQUAL "" OR frames STREQUAL "")
  message(FATAL_ERROR "${SCRIPT} must name its seed and frames")
endif()
set(options "")
if(script_text MATCHES "# options: ([^\n]*)")
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
if(SCRIPT MATCHES "\\.keys$")
  list(APPEND options --keys ${SCRIPT})
endif()

execute_process(
  COMMAND ${REPLAY} --frames ${frames} --seed ${seed} ${options}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "replay failed with ${status}: ${errors}")
endif()

string(STRIP "${output}" output)
string(FIND "${output}" "\n" last_break REVERSE)
math(EXPR start "${last_break} + 1")
string(SUBSTRING "${output}" ${start} -1 final_line)

if(REGENERATE)
  file(WRITE ${EXPECTED} "${final_line}\n")
  message(STATUS "wrote ${EXPECTED}")
  return()
endif()
file(READ ${EXPECTED} expected)
string(STRIP "${expected}" expected)
if(NOT final_line STREQUAL expected)
  get_filename_component(name ${EXPECTED} NAME)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/actual_${name} "${final_line}\n")
  message(FATAL_ERROR "the final line differs from ${EXPECTED}\n"
                      "actual: ${CMAKE_CURRENT_BINARY_DIR}/actual_${name}")
endif()
