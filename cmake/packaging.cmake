# Install rules and release packages: a ZIP of the Windows build, a .tar.gz
# of a native one. The readme.pdf of cmake/manual.cmake goes in when built.

# Install layout: the translation tables lie beside the program, where the
# tool looks for tarnwick.csv by default. On Windows everything shares one
# folder, the user README stands in for the developers' one, and text files
# get names and line ends that open in Notepad.
include(${PROJECT_SOURCE_DIR}/cmake/text_document.cmake)
if(WIN32)
  set(TARNWICK_PROGRAM_DIR .)
  set(TARNWICK_DOC_DIR .)
  tarnwick_text_document(docs/README.txt README.txt)
  set(TARNWICK_README ${TARNWICK_TEXT_DOCUMENT})
  tarnwick_text_document(LICENSE LICENSE.txt)
  set(TARNWICK_LICENSE ${TARNWICK_TEXT_DOCUMENT})
else()
  include(GNUInstallDirs)
  set(TARNWICK_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(TARNWICK_README ${PROJECT_SOURCE_DIR}/README.md)
  set(TARNWICK_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tarnwick.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
tarnwick_text_document(docs/liesmich.txt liesmich.txt)
set(TARNWICK_GERMAN_MANUAL ${TARNWICK_TEXT_DOCUMENT})
install(TARGETS tarnwick RUNTIME DESTINATION ${TARNWICK_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/tarnwick.csv
              ${PROJECT_SOURCE_DIR}/data/tarnwick-de.csv
  DESTINATION ${TARNWICK_PROGRAM_DIR})
install(FILES ${TARNWICK_README} ${TARNWICK_LICENSE} ${TARNWICK_GERMAN_MANUAL}
  DESTINATION ${TARNWICK_DOC_DIR})
if(TARGET readme_pdf)
  install(FILES ${TARNWICK_README_PDF} DESTINATION ${TARNWICK_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The tarnwick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Shows each waypoint's symbol in words in the waypoint's name")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(TARNWICK_PACKAGE_SYSTEM windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
         TARNWICK_PACKAGE_SYSTEM)
endif()
set(CPACK_PACKAGE_FILE_NAME
  "tarnwick-${PROJECT_VERSION}-${TARNWICK_PACKAGE_SYSTEM}")
include(CPack)
