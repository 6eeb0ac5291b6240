# The check that a DLL's writer thread leaves the DLL's code with its stop signal
# (cmake/CheckWriterThreadEnd.cmake) tells the two endings apart: it passes a start
# function whose last instruction is the jump into SetEvent, and fails (and deletes the
# DLL) one that calls SetEvent and returns into the DLL afterwards.
#   CXX OBJDUMP NM  the cross toolchain; SOURCE  WriterThreadEnd.cpp; CHECK  the check;
#   WORK_DIR  where the DLLs are made
foreach(tail_jump 1 0)
    set(dll ${WORK_DIR}/writer_end_${tail_jump}.dll)
    file(MAKE_DIRECTORY ${WORK_DIR})
    execute_process(COMMAND ${CXX} -O0 -shared -o ${dll} -DZELLOG_TAIL_JUMP=${tail_jump} ${SOURCE}
                    RESULT_VARIABLE built ERROR_VARIABLE errors)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "could not build ${dll}: ${errors}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DDLL=${dll} -DOBJDUMP=${OBJDUMP} -DNM=${NM} -P ${CHECK}
                    RESULT_VARIABLE checked OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(tail_jump AND NOT checked EQUAL 0)
        message(FATAL_ERROR "the check refused the jump into SetEvent:\n${output}")
    endif()
    if(NOT tail_jump AND (checked EQUAL 0 OR EXISTS ${dll}))
        message(FATAL_ERROR "the check let a start function pass that returns into the DLL after SetEvent")
    endif()
endforeach()
