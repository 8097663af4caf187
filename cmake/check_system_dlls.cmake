# Fails unless the Windows program PROGRAM imports only DLLs that every
# Windows has, as listed by OBJDUMP: no C++ runtime, no threading library.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=tarnwick.exe -P check_system_dlls.cmake
cmake_minimum_required(VERSION 3.25)
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll shell32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(imports STREQUAL "")
  message(FATAL_ERROR "${PROGRAM}: no imported DLL found; not a Windows program?")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  message(STATUS "imports ${dll}")
  if(NOT dll IN_LIST system_dlls)
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows lacks")
  endif()
endforeach()
