# What src/manager/StaticRuntime.cpp assumes of the static runtime, in one place, and the
# checks that hold each zellog DLL to it (cmake/ZellogDll.cmake calls them).
#
# StaticRuntime.cpp was made for the runtime of this GCC: which of the runtime's references
# it takes over, and what the runtime creates at attach and never gives back.
set(ZELLOG_RUNTIME_GCC_VERSION 12)
# The names linked with --wrap, so that the runtime's references to them reach
# StaticRuntime.cpp. A --wrap of a name that nothing references does nothing, silently:
# zellog_runtime_wrap_check makes the link fail instead.
set(ZELLOG_RUNTIME_WRAPPED
    __register_frame_info __deregister_frame_info
    _imp__CreateSemaphoreW@16 _imp__TlsAlloc@0 _imp__GetModuleHandleA@4)

set(ZELLOG_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR})

# Sets <result> to whether the text of -dumpfullversion ("12.2.0", or Debian's "12-win32")
# names the GCC that StaticRuntime.cpp was made for, in every part that
# ZELLOG_RUNTIME_GCC_VERSION states.
function(zellog_runtime_gcc_matches result version_text)
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" version "${version_text}")
    string(REPLACE "." ";" wanted_parts "${ZELLOG_RUNTIME_GCC_VERSION}")
    string(REPLACE "." ";" found_parts "${version}")
    list(LENGTH wanted_parts wanted_count)
    list(LENGTH found_parts found_count)
    set(matches FALSE)
    if(found_count GREATER_EQUAL wanted_count)
        list(SUBLIST found_parts 0 ${wanted_count} found_parts)
        if(found_parts STREQUAL wanted_parts)
            set(matches TRUE)
        endif()
    endif()
    set(${result} ${matches} PARENT_SCOPE)
endfunction()

# Fails the configuration unless <compiler> is the GCC that StaticRuntime.cpp was made for.
function(zellog_runtime_check_compiler compiler)
    execute_process(COMMAND ${compiler} -dumpfullversion
                    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    zellog_runtime_gcc_matches(matches "${version}")
    if(rc EQUAL 0 AND matches)
        return()
    endif()
    message(FATAL_ERROR
        "${compiler} is GCC '${version}'; src/manager/StaticRuntime.cpp was made for the static "
        "runtime of GCC ${ZELLOG_RUNTIME_GCC_VERSION}. Before raising ZELLOG_RUNTIME_GCC_VERSION "
        "(cmake/ZellogStaticRuntime.cmake), re-check with this compiler's runtime: that its "
        "start-up code, unwinder and emulated TLS still reach each name in "
        "ZELLOG_RUNTIME_WRAPPED for what StaticRuntime.cpp does there; that at attach they "
        "create no more than the two semaphores and the TLS index it notes, and never close "
        "or free them themselves; and that test_runtime passes (nothing left behind after "
        "1,000 load/unload cycles, an exception caught inside a DLL with libgcc_s_dw2-1.dll "
        "in the process).")
endfunction()

# The link options that <target> needs for the wraps, with a linker map whose cross
# reference table the check reads; sets <check_command> to the POST_BUILD command that
# fails the build unless the runtime references each wrapped name.
function(zellog_runtime_wrap_check target map check_command)
    set(wraps)
    foreach(name IN LISTS ZELLOG_RUNTIME_WRAPPED)
        list(APPEND wraps -Wl,--wrap=${name})
    endforeach()
    target_link_options(${target} PRIVATE ${wraps} -Wl,-Map=${map},--cref)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZELLOG_RUNTIME_DIR}/CheckRuntimeWraps.cmake)
    string(REPLACE ";" "," names "${ZELLOG_RUNTIME_WRAPPED}")
    set(${check_command} COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DDLL=$<TARGET_FILE:${target}>
        -DMAP=${map} -DWRAPPED=${names} -P ${ZELLOG_RUNTIME_DIR}/CheckRuntimeWraps.cmake PARENT_SCOPE)
endfunction()
