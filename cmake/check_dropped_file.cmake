# Checks that PROGRAM, handed a waypoint file as its one argument the way
# dropping the file onto it does, edits the file with the shipped tarnwick.csv
# beside itself and logs that table. The file lies in a folder with a blank in
# its name under WORK_DIR. A Windows program runs through WINE_RUN.
#   cmake -DPROGRAM=build/dev/tarnwick -DWORK_DIR=build/dev/drop-check
#         [-DWINE_RUN=build/windows/wine_run] -P cmake/check_dropped_file.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(PROGRAM "${PROGRAM}" ABSOLUTE)
get_filename_component(WORK_DIR "${WORK_DIR}" ABSOLUTE)
get_filename_component(program_dir "${PROGRAM}" DIRECTORY)

# What the program is given and logs, as a path of its own system.
function(path_for_program path result)
  if(WINE_RUN)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

set(gps_dir "${WORK_DIR}/My GPS")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${gps_dir}")
file(WRITE "${gps_dir}/tour.gpx"
  "<gpx>\n<wpt lat='1' lon='2'>\n<name>001</name>\n<sym>Flag, Blue</sym>\n"
  "</wpt>\n</gpx>\n")
path_for_program("${gps_dir}/tour.gpx" input)
set(command ${PROGRAM})
if(WINE_RUN)
  set(command ${WINE_RUN} ${PROGRAM})
endif()
execute_process(COMMAND ${command} ${input}
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  ERROR_VARIABLE console)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${status}):\n${console}")
endif()
file(READ "${gps_dir}/tour_tnw.gpx" output)
if(NOT output MATCHES "<name>Flag blue / 001</name>")
  message(FATAL_ERROR "${PROGRAM} did not use the shipped table beside it; "
                      "it wrote:\n${output}")
endif()

file(READ ${program_dir}/tarnwick.log log)
path_for_program("${program_dir}/tarnwick.csv" conf)
set(conf_line "           Conf:   ${conf}")
string(FIND "${log}" "${conf_line}" at)
set(line_end "")
if(NOT at EQUAL -1)
  string(LENGTH "${conf_line}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${log}" ${after} 1 line_end)
endif()
if(NOT line_end MATCHES "^[\r\n]$")
  string(SUBSTRING "${log}" 0 400 log_start)
  message(FATAL_ERROR "the run log names another table than ${conf}:\n"
                      "${log_start}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "${PROGRAM} edits a dropped file with the table beside it")
