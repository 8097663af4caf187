# Checks that the installed tool, typed by its name in a shell whose PATH
# holds BIN_DIR, works from a folder of the user's own under WORK_DIR: it
# edits a waypoint file there with the shipped table of PROGRAM_DIR, writes
# the copy beside the file, passes arguments with blanks on unchanged, and
# leaves its run log in PROGRAM_DIR, not in the user's folder. It does the
# same through a link to the launcher in a folder of its own, as ~/bin holds
# one.
#   cmake -DBIN_DIR=prefix/bin -DPROGRAM_DIR=prefix/libexec/tarnwick
#         -DWORK_DIR=build/dev/typed-check -P cmake/check_typed_by_name.cmake
cmake_minimum_required(VERSION 3.25)

foreach(folder BIN_DIR PROGRAM_DIR WORK_DIR)
  get_filename_component(${folder} "${${folder}}" ABSOLUTE)
endforeach()
set(home "${WORK_DIR}/home")
set(gps "${home}/My GPS")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${gps}" "${WORK_DIR}/links")
set(tour
  "<gpx>\n<wpt lat='1' lon='2'>\n<name>001</name>\n<sym>Flag, Blue</sym>\n"
  "</wpt>\n</gpx>\n")
file(WRITE "${gps}/tour.gpx" ${tour})
file(CREATE_LINK "${BIN_DIR}/tarnwick" "${WORK_DIR}/links/tarnwick" SYMBOLIC)
file(REMOVE "${PROGRAM_DIR}/tarnwick.log")

# Runs COMMAND_LINE in sh, in FOLDER, with PATH_HEAD in front of PATH; the
# run must succeed and print nothing.
function(run_typed path_head folder command_line)
  set(ENV{PATH} "${path_head}:${original_path}")
  execute_process(COMMAND sh -c "${command_line}"
    WORKING_DIRECTORY "${folder}"
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE console)
  set(ENV{PATH} "${original_path}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL "" OR NOT console STREQUAL "")
    message(FATAL_ERROR "'${command_line}' in ${folder} failed (${status}):\n"
                        "${output}${console}")
  endif()
endfunction()

# Fails unless FILE holds the waypoint edited with the shipped English table.
function(expect_edited file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} was not written")
  endif()
  file(READ "${file}" output)
  if(NOT output MATCHES "<name>Flag blue / 001</name>")
    message(FATAL_ERROR "${file} is not edited with the shipped table:\n"
                        "${output}")
  endif()
  file(REMOVE "${file}")
endfunction()

set(original_path "$ENV{PATH}")
run_typed("${BIN_DIR}" "${gps}" "tarnwick tour.gpx")
expect_edited("${gps}/tour_tnw.gpx")
run_typed("${BIN_DIR}" "${home}"
  "tarnwick 'My GPS/tour.gpx' '-o:My GPS/edited tour.gpx'")
expect_edited("${gps}/edited tour.gpx")
run_typed("${WORK_DIR}/links" "${gps}" "tarnwick tour.gpx")
expect_edited("${gps}/tour_tnw.gpx")

file(GLOB left_in_home RELATIVE "${home}" "${home}/*" "${gps}/*")
if(NOT left_in_home STREQUAL "My GPS;My GPS/tour.gpx")
  message(FATAL_ERROR "the runs left files in the user's folders: "
                      "${left_in_home}")
endif()
file(READ "${PROGRAM_DIR}/tarnwick.log" log)
if(NOT log MATCHES "Conf:   ${PROGRAM_DIR}/tarnwick.csv\r?\n")
  message(FATAL_ERROR "the run log names another table than "
                      "${PROGRAM_DIR}/tarnwick.csv:\n${log}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "${BIN_DIR}/tarnwick works typed by name from any folder")
