# Toolchain for the Windows build: 64-bit Windows programs made with Debian's
# MinGW-w64 cross compiler (g++-mingw-w64-x86-64), run under wine for tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model, which GoogleTest's std::mutex needs. Its threading
# library is linked statically, like the C++ runtime, so that the programs
# need no DLL beyond Windows' own.
find_program(TARNWICK_MINGW_CXX
  NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
find_program(TARNWICK_MINGW_CC
  NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_CXX})
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_CC})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests start the Windows programs through wine_run.sh, with a wine prefix of
# this build's own. The emulator is one generated script, so that every
# caller can start it as a single program path.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(TARNWICK_WINE_RUN "${CMAKE_BINARY_DIR}/wine_run")
  file(WRITE "${TARNWICK_WINE_RUN}"
    "#!/bin/sh\n"
    "exec /bin/sh '${CMAKE_CURRENT_LIST_DIR}/wine_run.sh' "
    "'${CMAKE_BINARY_DIR}/wineprefix' \"$@\"\n")
  file(CHMOD "${TARNWICK_WINE_RUN}" PERMISSIONS OWNER_READ OWNER_WRITE
    OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNWICK_WINE_RUN}")
endif()
