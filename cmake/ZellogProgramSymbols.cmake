# zellog_program_symbols_apart(<target>): the symbols of one of the kit's programs kept
# apart as the DLL's are (zellog_symbols_apart, cmake/ZellogDll.cmake): compiled with -g,
# sources named relative to the project, a PDB of public symbols beside the program for
# Windows debuggers, the DWARF copied into <program>.exe.debug for gdb, and in a release
# build the program stripped and linked to that file by .gnu_debuglink. The PE header
# names Windows 7 as the oldest Windows, as the DLL's does. The target's property
# ZELLOG_SYMBOL_FILES lists the two symbol files for the install.
function(zellog_program_symbols_apart target)
    zellog_symbols_apart(${target} .exe)
endfunction()
