# Renders the man page MANUAL to the PDF file PDF with GROFF; any warning of
# groff fails, so that the manual stays free of markup faults.
#   cmake -DGROFF=groff -DMANUAL=docs/tarnwick.1 -DPDF=readme.pdf -P render_manual.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${GROFF} -man -Tpdf -ww ${MANUAL}
  OUTPUT_FILE ${PDF}.part
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE ${PDF}.part)
  message(FATAL_ERROR "groff failed on ${MANUAL} (${status}):\n${warnings}")
endif()
file(RENAME ${PDF}.part ${PDF})
