# Renders the groff document MANUAL with the macro package MACROS (man or ms)
# to the PDF file PDF with GROFF, the string "version" set to VERSION and
# "folder" to FOLDER, the folder that the Windows package unpacks into; any
# warning of groff fails, so that the manual stays free of markup faults.
#   cmake -DGROFF=groff -DMACROS=ms -DMANUAL=docs/readme.ms -DVERSION=X.YY
#         -DFOLDER=tarnwick-X.YY-windows-x64 -DPDF=readme.pdf
#         -P render_manual.cmake
cmake_minimum_required(VERSION 3.25)
# -t runs tbl for tables, -k preconv for the UTF-8 text.
execute_process(
  COMMAND ${GROFF} -${MACROS} -t -k -Tpdf -ww -dversion=${VERSION}
          -dfolder=${FOLDER} ${MANUAL}
  OUTPUT_FILE ${PDF}.part
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE ${PDF}.part)
  message(FATAL_ERROR "groff failed on ${MANUAL} (${status}):\n${warnings}")
endif()
file(RENAME ${PDF}.part ${PDF})
