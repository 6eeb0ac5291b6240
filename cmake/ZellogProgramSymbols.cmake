# zellog_program_symbols_apart(<target>): the symbols of one of the kit's programs kept
# apart as the DLL's are (cmake/ZellogDll.cmake): compiled with -g, sources named relative
# to the project, a PDB of public symbols beside the program for Windows debuggers, the
# DWARF copied into <program>.exe.debug for gdb, and in a release build the program
# stripped and linked to that file by .gnu_debuglink. The PE header names Windows 7 as
# the oldest Windows, as the DLL's does. The target's property ZELLOG_SYMBOL_FILES lists the
# two symbol files for the install.
function(zellog_program_symbols_apart target)
    set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    target_compile_options(${target} PRIVATE -g ${ZELLOG_FILE_PREFIX_MAPS})
    target_link_options(${target} PRIVATE ${ZELLOG_PE_VERSION_OPTIONS} -Wl,--pdb=${dir}/${target}.pdb)
    set(program $<TARGET_FILE:${target}>)
    set(strip)
    if(ZELLOG_DLL_STRIPPED)
        set(strip COMMAND ${ZELLOG_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.debug ${program})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${ZELLOG_OBJCOPY} --only-keep-debug ${program} ${program}.debug
        ${strip}
        COMMENT "Copying the symbols of ${target}.exe into ${target}.exe.debug"
        VERBATIM)
    set_target_properties(${target} PROPERTIES ZELLOG_SYMBOL_FILES "${dir}/${target}.exe.debug;${dir}/${target}.pdb")
endfunction()
