# Runs a compile that must fail with exactly one error, the one whose text is given.
#   COMPILER  the compiler
#   ARGS      its arguments, separated by spaces
#   MESSAGE   text the one error must hold
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${COMPILER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "the compile succeeded; it should have failed")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}${err}")
list(LENGTH errors count)
if(NOT count EQUAL 1 OR NOT errors MATCHES "${MESSAGE}")
    message(FATAL_ERROR "expected one error saying \"${MESSAGE}\", got ${count}:\n${out}${err}")
endif()
