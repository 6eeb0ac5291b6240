# Runs a compile and checks its outcome.
#   COMPILER  the compiler
#   ARGS      its arguments, separated by spaces
#   EXPECT    PASS: the compile must succeed; FAIL: it must fail on a format diagnostic
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${COMPILER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "PASS")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the compile failed:\n${out}${err}")
    endif()
elseif(EXPECT STREQUAL "FAIL")
    if(rc EQUAL 0)
        message(FATAL_ERROR "the compile succeeded; it should have failed on the format")
    endif()
    if(NOT "${out}${err}" MATCHES "Werror=format|Wformat")
        message(FATAL_ERROR "the compile failed, but not on the format:\n${out}${err}")
    endif()
else()
    message(FATAL_ERROR "EXPECT must be PASS or FAIL")
endif()
