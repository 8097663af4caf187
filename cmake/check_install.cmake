# Installs the native build BUILD_DIR into a prefix of its own under
# WORK_DIR, as `cmake --install` does for a user, and checks with
# check_typed_by_name.cmake that the installed tool works typed by its name
# from another folder.
#   cmake -DBUILD_DIR=build/dev -DWORK_DIR=build/dev/install-check
#         -DPROGRAM_DIR=libexec/tarnwick -P cmake/check_install.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(WORK_DIR "${WORK_DIR}" ABSOLUTE)
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
  --prefix "${prefix}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DBIN_DIR=${prefix}/bin
  -DPROGRAM_DIR=${prefix}/${PROGRAM_DIR} -DWORK_DIR=${WORK_DIR}/typed
  -P ${CMAKE_CURRENT_LIST_DIR}/check_typed_by_name.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed tool does not work typed by name")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
