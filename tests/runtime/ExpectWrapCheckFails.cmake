# Builds a DLL target whose link must fail the wrap check (cmake/CheckRuntimeWraps.cmake)
# and checks that it did, naming the symbol, and left no DLL behind.
#   BUILD_DIR  the build folder;  TARGET  the DLL's target;  DLL  its file
#   SYMBOL     the wrapped name that the runtime does not reference
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} was built; its link should have failed on the wrap of ${SYMBOL}:\n${out}${err}")
endif()
# The message may be wrapped across lines.
string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
if(NOT text MATCHES "the static runtime does not reference ${SYMBOL}:")
    message(FATAL_ERROR "${TARGET} failed, but not on the wrap of ${SYMBOL}:\n${out}${err}")
endif()
if(EXISTS ${DLL})
    message(FATAL_ERROR "${TARGET} failed the wrap check, but ${DLL} is still there")
endif()
