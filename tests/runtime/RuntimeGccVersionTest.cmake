# The configure-time check of the DLL's compiler (cmake/ZellogStaticRuntime.cmake): which
# texts of -dumpfullversion name the GCC stated, and that another GCC stops the
# configuration with what to re-check.
#   SOURCE_DIR  zellog's sources
cmake_policy(VERSION 3.25)
include(${SOURCE_DIR}/cmake/ZellogStaticRuntime.cmake)

if(DEFINED COMPILER_SAYS)
    # The second half, in a process of its own: the check of a compiler that prints this.
    zellog_runtime_check_compiler("sh;-c;echo ${COMPILER_SAYS}")
    return()
endif()

# stated version | -dumpfullversion | matches
set(cases
    "12|12-win32|TRUE" "12|12.2.0|TRUE" "12|12|TRUE"
    "12|120.1.0|FALSE" "12|13.1.0|FALSE" "12|11.4.0|FALSE" "12|1.12|FALSE" "12||FALSE"
    "12.2|12.2.0|TRUE" "12.2|12.3.0|FALSE" "12.2|12-win32|FALSE")
set(failures)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 ZELLOG_RUNTIME_GCC_VERSION)
    list(GET fields 1 text)
    list(GET fields 2 expected)
    zellog_runtime_gcc_matches(matches "${text}")
    if(NOT matches STREQUAL expected)
        string(APPEND failures "\n  GCC ${ZELLOG_RUNTIME_GCC_VERSION} and '${text}': ${matches}, not ${expected}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "wrong answers:${failures}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DCOMPILER_SAYS=13.1.0 -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
if(rc EQUAL 0 OR NOT text MATCHES "is GCC '13.1.0'.*re-check")
    message(FATAL_ERROR "GCC 13.1.0 was not refused with what to re-check:\n${out}${err}")
endif()
