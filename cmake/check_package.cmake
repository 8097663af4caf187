# Checks the release package that cpack left in BUILD_DIR: it holds exactly
# the files that users get, its documents have the line ends and widths of
# their system and name no placeholder address, the usage text names the
# licence and the German manual where the package has them, and the unpacked
# program, dropped a waypoint file, finds the shipped tarnwick.csv beside
# itself and edits the file. The Windows package's program runs through the
# build's wine_run and carries its version information and manifest; the
# POSIX package's launcher works typed by name from any folder.
#   cmake -DBUILD_DIR=build/windows -P cmake/check_package.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
file(GLOB packages ${BUILD_DIR}/tarnwick-*.zip ${BUILD_DIR}/tarnwick-*.tar.gz)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${BUILD_DIR}, found: ${packages}")
endif()
message(STATUS "checking ${packages}")

set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${packages}
  WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "can't unpack ${packages}")
endif()
get_filename_component(top ${packages} NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top "${top}")
set(root ${unpacked}/${top})

# A value of the build's cache.
function(cached name result)
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt line REGEX "^${name}:")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

if(packages MATCHES "\\.zip$")
  set(windows TRUE)
  set(program_dir ${root})
  set(program ${program_dir}/tarnwick.exe)
  set(expected
    LICENSE.txt README.txt liesmich.txt readme.pdf tarnwick-de.csv
    tarnwick-en.csv tarnwick.csv tarnwick.exe)
  set(pdf ${root}/readme.pdf)
else()
  set(windows FALSE)
  set(program_dir ${root}/libexec/tarnwick)
  set(program ${program_dir}/tarnwick)
  set(expected
    bin/tarnwick libexec/tarnwick/tarnwick libexec/tarnwick/tarnwick-de.csv
    libexec/tarnwick/tarnwick-en.csv libexec/tarnwick/tarnwick.csv
    share/doc/tarnwick/LICENSE share/doc/tarnwick/README.md
    share/doc/tarnwick/liesmich.txt share/doc/tarnwick/readme.pdf
    share/man/man1/tarnwick.1)
  set(pdf ${root}/share/doc/tarnwick/readme.pdf)
endif()

# Exactly the expected files, and nothing else (no test programs, no
# GoogleTest headers).
file(GLOB_RECURSE found RELATIVE ${root} ${root}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "package contents differ\n  found:    ${found}\n"
                      "  expected: ${expected}")
endif()

# tarnwick-en.csv is the English table, kept for going back to it.
foreach(table_and_source tarnwick.csv:tarnwick.csv
        tarnwick-de.csv:tarnwick-de.csv tarnwick-en.csv:tarnwick.csv)
  string(REPLACE ":" ";" table_and_source "${table_and_source}")
  list(GET table_and_source 0 table)
  list(GET table_and_source 1 source)
  file(READ ${program_dir}/${table} bytes)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/../data/${source} shipped)
  if(NOT bytes STREQUAL shipped)
    message(FATAL_ERROR "${table} in the package differs from data/${source}")
  endif()
endforeach()
file(READ ${pdf} pdf_start LIMIT 8)
if(NOT pdf_start MATCHES "^%PDF-")
  message(FATAL_ERROR "${pdf} is no PDF file")
endif()
# The Windows readme.pdf is the user manual, not the man page.
file(STRINGS ${pdf} pdf_title REGEX "^/Title \\(tarnwick .*: user manual\\)")
if(windows AND NOT pdf_title)
  message(FATAL_ERROR "${pdf} is not the user manual")
endif()
if(NOT windows AND pdf_title)
  message(FATAL_ERROR "${pdf} is not the man page")
endif()

# The text documents: on Windows with CR LF line ends throughout, and a UTF-8
# byte order mark when they hold more than ASCII, so that every Notepad shows
# them right; elsewhere with LF alone. The user's documents have lines that a
# Notepad window shows whole.
set(MAX_COLUMNS 76)
string(ASCII 128 first_continuation)
string(ASCII 191 last_continuation)
string(ASCII 128 first_non_ascii)
string(ASCII 255 last_non_ascii)
string(ASCII 239 187 191 byte_order_mark)
# Fails when TEXT names an address under a name reserved for examples and
# tests (example, example.com/.net/.org, .invalid, .test, .localhost), which
# can never lead the user anywhere. WHAT says where the text comes from.
function(refuse_placeholder_address what text)
  string(TOLOWER "${text}" text)
  set(label "[a-z0-9-]+")
  set(after "([^a-z0-9.-]|\\.[^a-z0-9-]|\\.?$)")
  string(REGEX MATCH "(${label}\\.)+(example|invalid|test|localhost)${after}"
         reserved "${text}")
  if(reserved STREQUAL "")
    string(REGEX MATCH "(^|[^a-z0-9-])example\\.(com|net|org)${after}"
           reserved "${text}")
  endif()
  if(NOT reserved STREQUAL "")
    message(FATAL_ERROR "${what} names a placeholder address: ${reserved}")
  endif()
endfunction()

function(check_text_document path narrow)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing")
  endif()
  # The bytes as hexadecimal pairs, each followed by a blank; reading text
  # would drop the CR of each CR LF.
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REGEX MATCHALL "0d " crs "${bytes}")
  string(REGEX MATCHALL "0a " lfs "${bytes}")
  string(REGEX MATCHALL "0d 0a " crlfs "${bytes}")
  list(LENGTH crs cr_count)
  list(LENGTH lfs lf_count)
  list(LENGTH crlfs crlf_count)
  if(NOT bytes MATCHES "0a $")
    message(FATAL_ERROR "${path} does not end with a line end")
  endif()
  if(windows AND NOT (cr_count EQUAL lf_count AND lf_count EQUAL crlf_count))
    message(FATAL_ERROR "${path} has a line end other than CR LF")
  endif()
  if(NOT windows AND NOT cr_count EQUAL 0)
    message(FATAL_ERROR "${path} has a CR; its line ends are to be LF")
  endif()
  file(READ ${path} text)
  refuse_placeholder_address(${path} "${text}")
  if(windows AND text MATCHES "[${first_non_ascii}-${last_non_ascii}]"
     AND NOT bytes MATCHES "^ef bb bf ")
    message(FATAL_ERROR "${path} holds more than ASCII but no byte order "
                        "mark")
  endif()
  if(NOT narrow)
    return()
  endif()
  # Columns count characters: a UTF-8 continuation byte adds none.
  string(REPLACE "${byte_order_mark}" "" text "${text}")
  string(REGEX REPLACE "[${first_continuation}-${last_continuation}]" ""
         text "${text}")
  # Characters that a CMake list treats specially count as any other.
  string(REGEX REPLACE "[][;\\]" "x" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(LENGTH "${line}" columns)
    if(columns GREATER MAX_COLUMNS)
      message(FATAL_ERROR "${path}:${number} has ${columns} columns, more "
                          "than ${MAX_COLUMNS}")
    endif()
  endforeach()
endfunction()
if(windows)
  check_text_document(${root}/README.txt TRUE)
  check_text_document(${root}/liesmich.txt TRUE)
  check_text_document(${root}/LICENSE.txt FALSE)
else()
  check_text_document(${root}/share/doc/tarnwick/README.md FALSE)
  check_text_document(${root}/share/doc/tarnwick/liesmich.txt TRUE)
  check_text_document(${root}/share/doc/tarnwick/LICENSE FALSE)
  check_text_document(${root}/share/man/man1/tarnwick.1 FALSE)
endif()

# The user documents of the ZIP name the folder that it unpacks into, so that
# their cd and copy commands find the files.
if(windows)
  foreach(document README.txt liesmich.txt)
    file(READ ${root}/${document} text)
    string(FIND "${text}" "\\${top}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${document} does not name the folder ${top}")
    endif()
  endforeach()
endif()

# The usage text names the licence and the German manual where the package
# has them: beside the Windows program, or in the unpacked package, found
# from the program's folder (at the configured path, for a documents' folder
# that the build gives as an absolute one). A web page named instead is no
# placeholder.
set(run_program ${program})
if(windows)
  set(run_program ${BUILD_DIR}/wine_run ${program})
endif()
execute_process(COMMAND ${run_program}
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE usage)
refuse_placeholder_address("the usage text" "${usage}")
cached(CMAKE_INSTALL_PREFIX prefix)
function(expect_shipped what path)
  if(path MATCHES "^https?://")
    return()
  endif()
  set(at 0)
  if(windows)
    set(in_package ${program_dir}/${path})
  else()
    file(REAL_PATH "${root}" real_root)
    string(FIND "${path}" "${real_root}/" at)
    set(in_package "${path}")
    if(NOT at EQUAL 0)
      string(FIND "${path}" "${prefix}/" at)
      string(LENGTH "${prefix}" prefix_length)
      string(SUBSTRING "${path}" ${prefix_length} -1 installed)
      set(in_package ${root}${installed})
    endif()
  endif()
  if(path STREQUAL "" OR NOT at EQUAL 0
     OR NOT EXISTS "${in_package}" OR IS_DIRECTORY "${in_package}")
    message(FATAL_ERROR "the usage text names ${what} '${path}', which the "
                        "package does not hold there:\n${usage}")
  endif()
endfunction()
string(REGEX MATCH "see the file ([^\r\n]*)\\.\r?\n" line "${usage}")
expect_shipped("the licence" "${CMAKE_MATCH_1}")
string(REGEX MATCH "Weitere Informationen auf Deutsch: <([^>\r\n]*)>" line
       "${usage}")
expect_shipped("the German manual" "${CMAKE_MATCH_1}")

# The packaged Windows program carries the version and copyright that its
# usage text shows, its icon and its manifest.
if(windows)
  string(REGEX MATCH "Tarnwick Vers\\.:([^\r\n]*)\r?\n\r?\n([^\r\n]*)" line
         "${usage}")
  find_program(python NAMES python3 REQUIRED)
  execute_process(COMMAND ${python}
    ${CMAKE_CURRENT_LIST_DIR}/check_windows_resources.py --program ${program}
    --version ${CMAKE_MATCH_1} --copyright ${CMAKE_MATCH_2}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the packaged tarnwick.exe lacks its resources")
  endif()
endif()

if(windows)
  cached(CMAKE_OBJDUMP objdump)
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump}
    -DPROGRAM=${program} -P ${CMAKE_CURRENT_LIST_DIR}/check_system_dlls.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the packaged tarnwick.exe needs a foreign DLL")
  endif()
endif()

# The unpacked program, handed a waypoint file as dropping it does, edits it
# with the shipped table beside it.
set(drop_check_command ${CMAKE_COMMAND} -DPROGRAM=${program}
    -DWORK_DIR=${unpacked}/drop-check)
if(windows)
  list(APPEND drop_check_command -DWINE_RUN=${BUILD_DIR}/wine_run)
endif()
execute_process(COMMAND ${drop_check_command}
  -P ${CMAKE_CURRENT_LIST_DIR}/check_dropped_file.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the packaged program does not edit a dropped file "
                      "with its table")
endif()

# The unpacked launcher, wherever the package lies, starts the program with
# its tables when typed by name.
if(NOT windows)
  execute_process(COMMAND ${CMAKE_COMMAND} -DBIN_DIR=${root}/bin
    -DPROGRAM_DIR=${program_dir} -DWORK_DIR=${unpacked}/typed-check
    -P ${CMAKE_CURRENT_LIST_DIR}/check_typed_by_name.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the packaged tool does not work typed by name")
  endif()
endif()
message(STATUS "package is complete, and its program works with its table")
