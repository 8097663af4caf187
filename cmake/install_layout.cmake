# Where the packages put the program, its tables and its documents, and how
# the usage text names the licence and the German manual as each package
# ships them.
#
# The tool looks for tarnwick.csv and writes tarnwick.log beside itself. On
# Windows everything shares one folder, the one that the ZIP unpacks into.
# Elsewhere the program and its tables have a folder of their own
# (libexec/tarnwick), and bin/tarnwick is a launcher that starts the program
# there by its full path: typed by its bare name, the program itself would
# take its table from the current folder. The usage text finds the documents
# from the program's folder in the same way, so that it names them where any
# prefix given to `cmake --install --prefix` put them.
#
# Sets TARNWICK_PROGRAM_DIR, TARNWICK_DOC_DIR (install destinations),
# TARNWICK_WINDOWS_FOLDER (the folder the ZIP unpacks into),
# TARNWICK_USAGE_DOC_DIR (the documents' folder as the usage text takes it:
# seen from the program's folder, or absolute; empty: the names alone, as
# beside the Windows program), TARNWICK_USAGE_LICENSE and
# TARNWICK_USAGE_GERMAN (the names it gives them, or the German web page).

set(TARNWICK_GERMAN_PAGE ""
    CACHE STRING
    "Web address of a German documentation page that a release names in the usage text; empty: the usage text names the German manual that the package ships")
set(TARNWICK_WINDOWS_FOLDER "tarnwick-${PROJECT_VERSION}-windows-x64")

set(TARNWICK_GERMAN_MANUAL_NAME liesmich.txt)
if(WIN32)
  set(TARNWICK_PROGRAM_DIR .)
  set(TARNWICK_DOC_DIR .)
  set(TARNWICK_USAGE_DOC_DIR "")
  set(TARNWICK_USAGE_LICENSE LICENSE.txt)
else()
  include(GNUInstallDirs)
  set(TARNWICK_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tarnwick)
  set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  # A folder that a packager gives as an absolute path stays where it is
  # whatever the prefix: the usage text then names the documents' folder as
  # configured.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBEXECDIR}"
     OR IS_ABSOLUTE "${CMAKE_INSTALL_DOCDIR}")
    set(TARNWICK_USAGE_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
  else()
    file(RELATIVE_PATH TARNWICK_USAGE_DOC_DIR
      ${CMAKE_INSTALL_FULL_LIBEXECDIR}/tarnwick ${CMAKE_INSTALL_FULL_DOCDIR})
    if(TARNWICK_USAGE_DOC_DIR STREQUAL "")
      set(TARNWICK_USAGE_DOC_DIR .)
    endif()
  endif()
  set(TARNWICK_USAGE_LICENSE LICENSE)
endif()
if(TARNWICK_GERMAN_PAGE STREQUAL "")
  set(TARNWICK_USAGE_GERMAN ${TARNWICK_GERMAN_MANUAL_NAME})
else()
  set(TARNWICK_USAGE_GERMAN ${TARNWICK_GERMAN_PAGE})
endif()
