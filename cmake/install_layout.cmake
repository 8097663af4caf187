# Where the packages put the program, its tables and its documents, and how
# the usage text names the licence and the German manual as each package
# ships them.
#
# The tool looks for tarnwick.csv and writes tarnwick.log beside itself. On
# Windows everything shares one folder, the one that the ZIP unpacks into.
# Elsewhere the program and its tables have a folder of their own
# (libexec/tarnwick), and bin/tarnwick is a launcher that starts the program
# there by its full path: typed by its bare name, the program itself would
# take its table from the current folder.
#
# Sets TARNWICK_PROGRAM_DIR, TARNWICK_DOC_DIR (install destinations),
# TARNWICK_WINDOWS_FOLDER (the folder the ZIP unpacks into),
# TARNWICK_USAGE_LICENSE and TARNWICK_USAGE_GERMAN (what the usage text names).

set(TARNWICK_GERMAN_PAGE ""
    CACHE STRING
    "Web address of a German documentation page that a release names in the usage text; empty: the usage text names the German manual that the package ships")
set(TARNWICK_WINDOWS_FOLDER "tarnwick-${PROJECT_VERSION}-windows-x64")

if(WIN32)
  set(TARNWICK_PROGRAM_DIR .)
  set(TARNWICK_DOC_DIR .)
  set(TARNWICK_USAGE_LICENSE LICENSE.txt)
  set(german_manual liesmich.txt)
else()
  include(GNUInstallDirs)
  set(TARNWICK_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tarnwick)
  set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(TARNWICK_USAGE_LICENSE ${CMAKE_INSTALL_FULL_DOCDIR}/LICENSE)
  set(german_manual ${CMAKE_INSTALL_FULL_DOCDIR}/liesmich.txt)
endif()
if(TARNWICK_GERMAN_PAGE STREQUAL "")
  set(TARNWICK_USAGE_GERMAN ${german_manual})
else()
  set(TARNWICK_USAGE_GERMAN ${TARNWICK_GERMAN_PAGE})
endif()
