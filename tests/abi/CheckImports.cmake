# Checks a PE file's import and export tables with objdump -p.
#   OBJDUMP          the MinGW objdump
#   FILE             the DLL or program
#   ALLOWED_IMPORTS  DLL names that may be imported (any letter case); anything else fails,
#                    such as a MinGW runtime DLL that was not linked in statically
#   EXPORTS          optional: the exact list of exported names
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
endif()

string(TOLOWER "${ALLOWED_IMPORTS}" allowed)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(bad)
set(dlls)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND dlls "${dll}")
    string(TOLOWER "${dll}" lower)
    list(FIND allowed "${lower}" at)
    if(at EQUAL -1)
        list(APPEND bad "${dll}")
    endif()
endforeach()
if(bad)
    message(FATAL_ERROR "${FILE} imports ${bad}; allowed are only: ${ALLOWED_IMPORTS}")
endif()
if(NOT lines)
    message(FATAL_ERROR "${FILE}: no import table found in objdump's output")
endif()

if(DEFINED EXPORTS)
    # The name pointer table: lines "[   0] Name" after "[Ordinal/Name Pointer] Table".
    string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${FILE} has no export name table")
    endif()
    string(SUBSTRING "${dump}" ${start} -1 table)
    string(REGEX MATCH "^[^\n]*\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" table "${table}")
    string(REGEX MATCHALL "\\] [^\n]+" names "${CMAKE_MATCH_1}")
    list(TRANSFORM names REPLACE "^\\] " "")
    list(TRANSFORM names STRIP)
    if(NOT names STREQUAL EXPORTS)
        message(FATAL_ERROR "${FILE} exports '${names}', expected exactly '${EXPORTS}'")
    endif()
endif()
message(STATUS "${FILE}: imports ${dlls}")
