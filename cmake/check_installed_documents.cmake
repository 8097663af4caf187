# Installs the native build BUILD_DIR into two prefixes of its own under
# WORK_DIR, as `cmake --install --prefix` does for a user, and checks in
# each that the usage text of the installed command, typed by its name in
# another folder, names the licence and the German manual where this install
# holds them, that the readme.pdf it points to lies beside them (required
# with REQUIRE_PDF, for a build that renders it), and that the installed man
# page MAN_PAGE (relative to the prefix) names no path under /usr/local/.
#   cmake -DBUILD_DIR=build/dev -DWORK_DIR=build/dev/documents-check
#         -DSOURCE_DIR=. -DMAN_PAGE=share/man/man1/tarnwick.1
#         -DREQUIRE_PDF=ON -P cmake/check_installed_documents.cmake
cmake_minimum_required(VERSION 3.25)

foreach(folder BUILD_DIR WORK_DIR SOURCE_DIR)
  get_filename_component(${folder} "${${folder}}" ABSOLUTE)
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/elsewhere")

# Fails unless the usage text USAGE names, after the text BEFORE and up to
# the text AFTER, a file in the install at PREFIX with the bytes of
# EXPECTED; sets the variable NAMED to the path named.
function(expect_named usage before after expected prefix named)
  string(REGEX MATCH "${before}([^\n]*)${after}" line "${usage}")
  set(path "${CMAKE_MATCH_1}")
  string(FIND "${path}" "${prefix}/" at)
  if(line STREQUAL "" OR NOT at EQUAL 0)
    message(FATAL_ERROR "the usage text names '${path}' after '${before}', "
                        "not a file of the install in ${prefix}:\n${usage}")
  endif()
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "the usage text names ${path}, which the install "
                        "does not hold:\n${usage}")
  endif()
  file(READ "${path}" named_bytes HEX)
  file(READ "${expected}" expected_bytes HEX)
  if(NOT named_bytes STREQUAL expected_bytes)
    message(FATAL_ERROR "${path}, named by the usage text, is not "
                        "${expected}")
  endif()
  set(${named} "${path}" PARENT_SCOPE)
endfunction()

function(check_install prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}"
    --prefix "${prefix}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${prefix} "
                        "failed:\n${output}")
  endif()
  # The launcher starts the program by its path with every link resolved.
  file(REAL_PATH "${prefix}" real_prefix)
  set(ENV{PATH} "${prefix}/bin:${original_path}")
  execute_process(COMMAND sh -c tarnwick
    WORKING_DIRECTORY "${WORK_DIR}/elsewhere"
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE usage)
  set(ENV{PATH} "${original_path}")
  if(NOT status EQUAL 1 OR NOT usage MATCHES "\ntoo few arguments  \n")
    message(FATAL_ERROR "tarnwick without arguments, installed in "
                        "${prefix}, gave (${status}):\n${output}${usage}")
  endif()
  expect_named("${usage}" "see the file " "\\.\n" "${SOURCE_DIR}/LICENSE"
               "${real_prefix}" licence)
  if(NOT usage MATCHES "Weitere Informationen auf Deutsch: <https?://")
    expect_named("${usage}" "Weitere Informationen auf Deutsch: <" ">\n"
                 "${BUILD_DIR}/doc/liesmich.txt" "${real_prefix}" german)
  endif()
  if(NOT usage MATCHES "\nFor more information see the readme\\.pdf provided\n")
    message(FATAL_ERROR "the usage text no longer points to readme.pdf:\n"
                        "${usage}")
  endif()
  get_filename_component(documents "${licence}" DIRECTORY)
  set(pdf "${documents}/readme.pdf")
  if(REQUIRE_PDF OR EXISTS "${pdf}")
    if(NOT EXISTS "${pdf}")
      message(FATAL_ERROR "the install in ${prefix} holds no readme.pdf "
                          "beside the licence that the usage text names")
    endif()
    file(READ "${pdf}" pdf_start LIMIT 8)
    if(NOT pdf_start MATCHES "^%PDF-")
      message(FATAL_ERROR "${pdf} is no PDF file")
    endif()
  endif()
  file(READ "${prefix}/${MAN_PAGE}" man_page)
  string(REGEX MATCH "[^\n]*/usr/local/[^\n]*" line "${man_page}")
  if(NOT line STREQUAL "")
    message(FATAL_ERROR "the man page installed in ${prefix} names a path "
                        "under /usr/local/: ${line}")
  endif()
  message(STATUS "the usage text installed in ${prefix} names ${licence}")
endfunction()

set(original_path "$ENV{PATH}")
check_install("${WORK_DIR}/home/kim/.local")
check_install("${WORK_DIR}/opt/tarnwick 1.06")
file(REMOVE_RECURSE "${WORK_DIR}")
