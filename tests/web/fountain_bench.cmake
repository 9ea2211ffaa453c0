# The fountain's frames per second in headless Chromium over 10 s, beside the
# native steady frame on the in-memory backend, measured just before and just
# after it (the machine's load moves both), and their ratio; then the frame
# by its parts, in Chromium and natively, to show which part a slow page
# frame is made of; then how soon each page shows its first picture and
# what each page loads.
string(ASCII 27 escape)
function(native_frame_ns out)
  execute_process(COMMAND ${NATIVE} --benchmark_filter=^BM_FountainFrame$ --benchmark_min_time=0.5
                          --benchmark_color=false
                  OUTPUT_VARIABLE native_out ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the native benchmark failed with ${status}")
  endif()
  # The project's reporter colours its lines whatever the flags say.
  string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" native_out "${native_out}")
  string(REGEX MATCH "BM_FountainFrame +([0-9.]+) ns" _ "${native_out}")
  string(REGEX REPLACE "[.].*" "" ns "${CMAKE_MATCH_1}")
  if(ns STREQUAL "" OR ns EQUAL 0)
    message(FATAL_ERROR "no BM_FountainFrame time in: ${native_out}")
  endif()
  set(${out} ${ns} PARENT_SCOPE)
endfunction()

native_frame_ns(before_ns)
execute_process(COMMAND ${NODE} ${PAGES_TEST} ${SITE} fountain-fps
                OUTPUT_VARIABLE page_out RESULT_VARIABLE status)
message("${page_out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the browser run failed with ${status}")
endif()
native_frame_ns(after_ns)
math(EXPR native_ns "(${before_ns} + ${after_ns}) / 2")
math(EXPR native_fps "1000000000 / ${native_ns}")
message("native fountain frame on the in-memory backend: ${before_ns} ns before, ${after_ns} ns "
        "after, ${native_fps} frames/s")
string(REGEX MATCH "Chromium: ([0-9]+) frames/s" _ "${page_out}")
if(CMAKE_MATCH_1 STREQUAL "")
  message(FATAL_ERROR "no frame rate in the browser's output")
endif()
math(EXPR ratio_percent "100 * ${CMAKE_MATCH_1} / ${native_fps}")
message("page / native frame rate: 0.${ratio_percent}x")

# The web build with WebAssembly's vectors, which Chromium runs, part by
# part beside the native parts.
execute_process(COMMAND ${NODE} ${FRAME_PARTS} ${PARTS}
                OUTPUT_VARIABLE parts_out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the frame parts in the browser failed with ${status}: ${parts_out}")
endif()
set(part_names BM_FountainFrame BM_FountainUpdateOnly BM_FountainDrawOnly BM_FountainClearAndFlip
               BM_Random01Block30000)
execute_process(COMMAND ${NATIVE} "--benchmark_filter=^(BM_FountainFrame|BM_FountainUpdateOnly|BM_FountainDrawOnly|BM_FountainClearAndFlip|BM_Random01Block30000)"
                        --benchmark_min_time=0.2 --benchmark_color=false
                OUTPUT_VARIABLE native_parts ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the native benchmark's parts failed with ${status}")
endif()
string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" native_parts "${native_parts}")
foreach(part ${part_names})
  # A part found as a difference of two times may come out below zero.
  string(REGEX MATCH "web ${part}: (-?[0-9]+) ns" _ "${parts_out}")
  set(web_part "${CMAKE_MATCH_1}")
  string(REGEX MATCH "${part}[^ ]* +([0-9.]+) ns" _ "${native_parts}")
  string(REGEX REPLACE "[.].*" "" native_part "${CMAKE_MATCH_1}")
  if(web_part STREQUAL "" OR native_part STREQUAL "" OR native_part EQUAL 0)
    message(FATAL_ERROR "no ${part} time in: ${parts_out} ${native_parts}")
  endif()
  math(EXPR part_percent "100 * ${web_part} / ${native_part}")
  message("${part}: ${web_part} ns in Chromium, ${native_part} ns native: ${part_percent}% of native")
endforeach()

foreach(program arena arena_lockcam fountain)
  file(SIZE ${SITE}/${program}.html html)
  file(SIZE ${SITE}/play.js script)
  file(SIZE ${SITE}/play.css style)
  math(EXPR shared "${html} + ${script} + ${style}")
  foreach(build "" simd/)
    file(SIZE ${SITE}/${build}${program}.wasm wasm)
    file(SIZE ${SITE}/${build}${program}.js js)
    math(EXPR total "${wasm} + ${js} + ${shared}")
    message("${program} page, ${build}${program}.*: ${wasm} bytes of WebAssembly, ${js} bytes of "
            "script, ${shared} of page, style and play.js: ${total} bytes in all")
  endforeach()
endforeach()
