# Runs one replay natively and under node with the same arguments and fails
# unless the two outputs are the same bytes. In ARGS, @SIDE@ stands for
# native or web; DUMP names a picture the replay writes as ${OUT}.@SIDE@.ppm,
# which must be the same bytes too.
foreach(side native web)
  string(REPLACE "@SIDE@" "${side}" args "${ARGS}")
  if(side STREQUAL "native")
    set(command ${NATIVE} ${args})
  else()
    set(command ${NODE} ${WEB} ${args})
  endif()
  execute_process(COMMAND ${command}
                  OUTPUT_FILE ${OUT}.${side}.jsonl
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${side} replay failed with ${status}: ${errors}")
  endif()
endforeach()
file(SIZE ${OUT}.native.jsonl size)
if(size EQUAL 0)
  message(FATAL_ERROR "the native replay printed nothing")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.native.jsonl ${OUT}.web.jsonl
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the web replay's output differs from the native one: "
                      "compare ${OUT}.native.jsonl and ${OUT}.web.jsonl")
endif()
message(STATUS "${size} bytes, the same on the web as natively")
if(DEFINED DUMP)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.native.ppm ${OUT}.web.ppm
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "the web replay's picture differs from the native one: "
                        "compare ${OUT}.native.ppm and ${OUT}.web.ppm")
  endif()
  message(STATUS "and the same picture")
endif()
