# Run after a zellog DLL is linked, before it is stripped (cmake/ZellogDll.cmake): fails
# unless the writer thread's start function ends with the jump into SetEvent through the
# DLL's import slot, so that no instruction of the DLL runs after the thread's signal that
# it stopped (src/streams/CZelWriterThread.cpp). A DLL without the function passes.
#   DLL      the linked DLL, deleted when the check fails
#   OBJDUMP  NM  the binutils of the cross toolchain

set(function _ZelWriterThreadStart@4)
execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${DLL}")
endif()
string(FIND "${symbols}" " T ${function}\n" defined)
if(defined LESS 0)
    return()
endif()
string(REGEX MATCH "([0-9a-f]+) I __imp__SetEvent@4\n" slot "${symbols}")
set(slot ${CMAKE_MATCH_1})
execute_process(COMMAND ${OBJDUMP} -d --disassemble=${function} ${DLL} OUTPUT_VARIABLE code)
# The instructions of the function, padding left out.
string(REGEX MATCHALL "\n *[0-9a-f]+:\t[^\n]*" lines "${code}")
set(last "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "\tnop$" AND NOT line MATCHES "\txchg +%ax,%ax$" AND NOT line MATCHES "\tlea +0x0")
        set(last "${line}")
    endif()
endforeach()
string(REGEX REPLACE "^0+" "" slot_value "${slot}")
if(NOT slot OR NOT last MATCHES "jmp +\\*0x0*${slot_value}$")
    file(REMOVE ${DLL})
    message(FATAL_ERROR "${DLL}: ${function} does not end with a jump into SetEvent (its import slot "
                        "is 0x${slot}); its last instruction is:${last}\nThe writer thread would run the "
                        "DLL's code after its stop signal. ${DLL} was deleted.")
endif()
