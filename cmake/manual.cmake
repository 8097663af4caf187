# The manual rendered to the readme.pdf that the usage text points to: for
# Windows the user manual docs/readme.ms, elsewhere the man page
# docs/tarnwick.1, which the POSIX package also installs as such. Sets
# TARNWICK_README_PDF, made by the target readme_pdf when groff is there.

if(WIN32)
  set(TARNWICK_MANUAL docs/readme.ms)
  set(TARNWICK_MANUAL_MACROS ms)
else()
  set(TARNWICK_MANUAL docs/tarnwick.1)
  set(TARNWICK_MANUAL_MACROS man)
endif()
find_program(TARNWICK_GROFF groff)
find_program(TARNWICK_GROPDF gropdf)
set(TARNWICK_README_PDF ${PROJECT_BINARY_DIR}/readme.pdf)
if(TARNWICK_GROFF AND TARNWICK_GROPDF)
  add_custom_command(OUTPUT ${TARNWICK_README_PDF}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${TARNWICK_GROFF}
            -DMACROS=${TARNWICK_MANUAL_MACROS}
            -DMANUAL=${PROJECT_SOURCE_DIR}/${TARNWICK_MANUAL}
            -DVERSION=${PROJECT_VERSION}
            -DFOLDER=${TARNWICK_WINDOWS_FOLDER}
            -DPDF=${TARNWICK_README_PDF}
            -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${TARNWICK_MANUAL}
            ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
    COMMENT "Rendering ${TARNWICK_MANUAL} to readme.pdf"
    VERBATIM)
  add_custom_target(readme_pdf ALL DEPENDS ${TARNWICK_README_PDF})
  # The quick start's example builds it too, so that the install that the
  # README shows next holds the readme.pdf that the usage text names.
  add_dependencies(run_example readme_pdf)
else()
  message(STATUS "groff with its PDF device (Debian package groff, which "
                 "the README lists) not found: readme.pdf, which the usage "
                 "text names, is neither built, installed nor packaged")
endif()
