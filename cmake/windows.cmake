# The Windows build (MinGW-w64): programs that need no DLL beyond Windows'
# own, and their tests under wine.

if(MINGW)
  # The tool, started at wmain so that it receives its arguments in UTF-16.
  target_link_options(tarnwick PRIVATE -static -municode)

  # Its icon, version information and manifest, compiled by MinGW's windres.
  # The icon is drawn by cmake/make_icon.py when the program is built.
  enable_language(RC)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(TARNWICK_ICON ${PROJECT_BINARY_DIR}/windows/tarnwick.ico)
  set(TARNWICK_MANIFEST ${PROJECT_SOURCE_DIR}/src/windows/tarnwick.manifest)
  string(REGEX REPLACE "^0+([0-9])" "\\1" minor "${PROJECT_VERSION_MINOR}")
  set(TARNWICK_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${minor},0,0")
  add_custom_command(OUTPUT ${TARNWICK_ICON}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_icon.py
            ${TARNWICK_ICON}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_icon.py
    COMMENT "Drawing the program's icon"
    VERBATIM)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/tarnwick.rc.in
    ${PROJECT_BINARY_DIR}/windows/tarnwick.rc @ONLY)
  target_sources(tarnwick PRIVATE ${PROJECT_BINARY_DIR}/windows/tarnwick.rc)
  set_source_files_properties(${PROJECT_BINARY_DIR}/windows/tarnwick.rc
    PROPERTIES OBJECT_DEPENDS "${TARNWICK_ICON};${TARNWICK_MANIFEST}")
  if(BUILD_TESTING)
    # The test programs start under wine without the cross compiler's DLLs.
    target_link_options(tarnwick_tests PRIVATE -static)
    target_link_options(tarnwick_plain_steps PRIVATE -static)
    target_link_options(tarnwick_hold_file PRIVATE -static -municode)
    # The Windows program runs on a bare Windows: it needs no DLL beyond
    # Windows' own.
    add_test(NAME windows_program_carries_version_icon_and_manifest
      COMMAND ${Python3_EXECUTABLE}
              ${PROJECT_SOURCE_DIR}/cmake/check_windows_resources.py
              --program $<TARGET_FILE:tarnwick>
              --version ${PROJECT_VERSION}
              --copyright ${TARNWICK_COPYRIGHT})
    add_test(NAME windows_program_needs_only_system_dlls
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
              -DPROGRAM=$<TARGET_FILE:tarnwick>
              -P ${PROJECT_SOURCE_DIR}/cmake/check_system_dlls.cmake)
  endif()
endif()

# The Windows build's tests run under wine (cmake/wine_run.sh): building
# creates the build's wine prefix, with the folders of its drives M: and N:,
# so that no test start waits for it.
if(DEFINED TARNWICK_WINE_RUN
   AND CMAKE_CROSSCOMPILING_EMULATOR STREQUAL TARNWICK_WINE_RUN)
  set(wine_prefix_files ${PROJECT_BINARY_DIR}/wineprefix/system.reg
      ${PROJECT_BINARY_DIR}/wineprefix/drive_m
      ${PROJECT_BINARY_DIR}/wineprefix/drive_n)
  add_custom_command(OUTPUT ${wine_prefix_files}
    COMMAND ${TARNWICK_WINE_RUN} --prepare
    COMMENT "Creating the wine prefix for the tests"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix_files})
endif()
