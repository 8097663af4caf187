# Install rules and release packages: a ZIP of the Windows build, a .tar.gz
# of a native one, laid out as cmake/install_layout.cmake says. The
# readme.pdf of cmake/manual.cmake goes in when it has been built.

# On Windows the user README stands in for the developers' one, and text
# files get names and line ends that open in Notepad. Elsewhere bin/ holds
# the launcher of the program in its own folder.
include(${PROJECT_SOURCE_DIR}/cmake/text_document.cmake)
if(WIN32)
  tarnwick_text_document(docs/README.txt README.txt)
  set(TARNWICK_README ${TARNWICK_TEXT_DOCUMENT})
  tarnwick_text_document(LICENSE LICENSE.txt)
  set(TARNWICK_LICENSE ${TARNWICK_TEXT_DOCUMENT})
else()
  set(TARNWICK_README ${PROJECT_SOURCE_DIR}/README.md)
  set(TARNWICK_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tarnwick.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  file(RELATIVE_PATH TARNWICK_LAUNCHER_TO_PROGRAM
    ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tarnwick)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/launcher.sh.in
    ${PROJECT_BINARY_DIR}/launcher/tarnwick @ONLY)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/launcher/tarnwick
    DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
tarnwick_text_document(docs/liesmich.txt liesmich.txt)
set(TARNWICK_GERMAN_MANUAL ${TARNWICK_TEXT_DOCUMENT})
install(TARGETS tarnwick RUNTIME DESTINATION ${TARNWICK_PROGRAM_DIR})
# tarnwick-en.csv keeps the English table at hand once tarnwick-de.csv has
# been copied over tarnwick.csv.
install(FILES ${PROJECT_SOURCE_DIR}/data/tarnwick.csv
              ${PROJECT_SOURCE_DIR}/data/tarnwick-de.csv
  DESTINATION ${TARNWICK_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/tarnwick.csv
  DESTINATION ${TARNWICK_PROGRAM_DIR} RENAME tarnwick-en.csv)
install(FILES ${TARNWICK_README} ${TARNWICK_LICENSE} ${TARNWICK_GERMAN_MANUAL}
  DESTINATION ${TARNWICK_DOC_DIR})
# The usage text names readme.pdf: every build made where groff renders it
# makes it, and installs it with the other documents.
if(TARGET readme_pdf)
  install(FILES ${TARNWICK_README_PDF} DESTINATION ${TARNWICK_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "The tarnwick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${TARNWICK_WINDOWS_FOLDER})
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
         TARNWICK_PACKAGE_SYSTEM)
  set(CPACK_PACKAGE_FILE_NAME
    "tarnwick-${PROJECT_VERSION}-${TARNWICK_PACKAGE_SYSTEM}")
endif()
include(CPack)
