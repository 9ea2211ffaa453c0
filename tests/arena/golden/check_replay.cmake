# Runs one golden replay and compares its final line with the expected one.
# The key script names its seed and frame count in two comment lines:
#   # seed: 7
#   # frames: 600
file(READ ${SCRIPT} script_text)
string(REGEX MATCH "# seed: ([0-9.]+)" _ "${script_text}")
set(seed ${CMAKE_MATCH_1})
string(REGEX MATCH "# frames: ([0-9]+)" _ "${script_text}")
set(frames ${CMAKE_MATCH_1})
if(seed STREQUAL "" OR frames STREQUAL "")
  message(FATAL_ERROR "${SCRIPT} must name its seed and frames")
endif()

execute_process(
  COMMAND ${REPLAY} --frames ${frames} --seed ${seed} --keys ${SCRIPT}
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

file(READ ${EXPECTED} expected)
string(STRIP "${expected}" expected)
if(NOT final_line STREQUAL expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/actual_final_line.jsonl "${final_line}\n")
  message(FATAL_ERROR "the final line differs from ${EXPECTED}\n"
                      "actual: ${CMAKE_CURRENT_BINARY_DIR}/actual_final_line.jsonl")
endif()
