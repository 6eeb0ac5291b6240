# How a zellog DLL is built: zellog.dll and any variant of it made from the same sources.
#
# zellog_add_library_dll(<target> SOURCES <files...> [DEFINITIONS <definitions...>]
#                        [DEF_FILE <file>] [MSVC_IMPORT_LIBRARY])
#
# Makes bin/<target>.dll from the sources (the entry function among them), exporting what
# the .def file lists (src/manager/zellog.def unless told otherwise) under the target's
# own file name, with the version resource, and lib/lib<target>.dll.a for
# MinGW hosts (plus lib/<target>.lib for MSVC hosts with MSVC_IMPORT_LIBRARY):
# - Compiled and linked by the win32 thread model of the same GCC. The posix model brings
#   winpthreads, which leaves a thread handle and an event behind at every FreeLibrary;
#   the library uses Win32 primitives only. libgcc and libstdc++ are linked statically,
#   so the DLL needs nothing but Windows system DLLs.
# - With src/manager/StaticRuntime.cpp and the --wrap options it needs, which make the
#   static runtime let go of what it holds at FreeLibrary: the link fails when the runtime
#   does not reference a wrapped name, and the configuration when the compiler is not the
#   GCC that file was made for (cmake/ZellogStaticRuntime.cmake).
# - With LibraryEntry.cpp's entry point ahead of the C runtime's, when it is among the
#   sources, which leaves the runtime's teardown out of the process's exit.
# - Checked after the link: the writer thread's start function ends with its jump into
#   SetEvent (cmake/CheckWriterThreadEnd.cmake).
# - With its symbols apart: compiled with -g, linked with a PDB of public symbols
#   (bin/<target>.pdb, named in the DLL's debug directory for Windows debuggers), the
#   DWARF copied into bin/<target>.dll.debug and the DLL stripped and linked to that
#   file by .gnu_debuglink. Debug and RelWithDebInfo builds keep the symbols in the DLL
#   as well (the developer's build).
# The target's properties ZELLOG_SYMBOL_FILES (the .debug file and the PDB) and
# ZELLOG_MSVC_IMPLIB tell the install rules what else to ship.

set(ZELLOG_DLL_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${ZELLOG_DLL_DIR}/ZellogStaticRuntime.cmake)
# The symbols name the sources relative to the project (src/manager/...) and the build
# folder as build/, not the build machine's folders.
set(ZELLOG_FILE_PREFIX_MAPS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
# The oldest Windows the DLL runs on is Windows 7 (6.1): it needs slim reader/writer locks
# and condition variables (Vista) and tries a slim lock without waiting
# (TryAcquireSRWLockExclusive, Windows 7) once the process ends. The PE header says so,
# for the DLL and the kit's programs.
set(ZELLOG_PE_VERSION_OPTIONS
    -Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1)

find_program(ZELLOG_DLL_CXX_COMPILER ${ZELLOG_TRIPLE}-g++-win32 REQUIRED)
zellog_runtime_check_compiler(${ZELLOG_DLL_CXX_COMPILER})
find_program(ZELLOG_OBJCOPY ${ZELLOG_TRIPLE}-objcopy REQUIRED)
find_program(ZELLOG_DLL_OBJDUMP ${ZELLOG_TRIPLE}-objdump REQUIRED)
find_program(ZELLOG_DLL_NM ${ZELLOG_TRIPLE}-nm REQUIRED)
find_program(ZELLOG_DLLTOOL llvm-dlltool REQUIRED)

# Release builds strip the DLL; the developer's builds keep its symbols in it as well.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
    set(ZELLOG_DLL_STRIPPED OFF)
else()
    set(ZELLOG_DLL_STRIPPED ON)
endif()

# The compiler launcher that puts the win32 model's compiler in place of the one CMake chose.
set(ZELLOG_DLL_LAUNCHER sh ${ZELLOG_DLL_DIR}/win32-thread-model.sh ${ZELLOG_DLL_CXX_COMPILER})

# zellog_symbols_apart(<target> <suffix>): the symbols of a DLL (suffix .dll) or one of the
# kit's programs (.exe) kept apart as described above, with the PE header's oldest Windows.
# Its POST_BUILD steps follow those the target already has, so that a check of the linked
# file runs before the strip.
function(zellog_symbols_apart target suffix)
    set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-g> ${ZELLOG_FILE_PREFIX_MAPS})
    target_link_options(${target} PRIVATE ${ZELLOG_PE_VERSION_OPTIONS} -Wl,--pdb=${dir}/${target}.pdb)
    set(file $<TARGET_FILE:${target}>)
    set(strip)
    if(ZELLOG_DLL_STRIPPED)
        set(strip COMMAND ${ZELLOG_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${ZELLOG_OBJCOPY} --only-keep-debug ${file} ${file}.debug
        ${strip}
        COMMENT "Copying the symbols of ${target}${suffix} into ${target}${suffix}.debug"
        VERBATIM)
    set_target_properties(${target} PROPERTIES
        ZELLOG_SYMBOL_FILES "${dir}/${target}${suffix}.debug;${dir}/${target}.pdb")
endfunction()

function(zellog_add_library_dll target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MSVC_IMPORT_LIBRARY" "DEF_FILE" "SOURCES;DEFINITIONS")
    set(root ${PROJECT_SOURCE_DIR})
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target})
    if(NOT arg_DEF_FILE)
        set(arg_DEF_FILE ${root}/src/manager/zellog.def)
    endif()

    # The exports under the variant's own file name.
    file(READ ${arg_DEF_FILE} def)
    string(REGEX REPLACE "LIBRARY [^\r\n]*" "LIBRARY ${target}.dll" def "${def}")
    file(CONFIGURE OUTPUT ${generated}/${target}.def CONTENT "${def}")
    # The version resource: file and product version are the project version, the
    # copyright line is the licence's.
    set(ZELLOG_FILE_NAME ${target}.dll)
    set(ZELLOG_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    file(STRINGS ${root}/LICENSE ZELLOG_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
    configure_file(${root}/src/manager/zellog.rc.in ${generated}/${target}.rc @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_DEF_FILE} ${root}/LICENSE)

    add_library(${target} SHARED ${arg_SOURCES} ${root}/src/manager/StaticRuntime.cpp
                ${generated}/${target}.def ${generated}/${target}.rc)
    target_include_directories(${target} PRIVATE ${root}/src ${root}/include)
    target_compile_definitions(${target} PRIVATE ZELLOG_BUILDING_DLL ${arg_DEFINITIONS})
    # Each function and datum in a section of its own, so that the link keeps only what
    # is reached from the entry points and the export.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections -fdata-sections>)
    target_link_libraries(${target} PRIVATE ole32 ntdll zellog_warnings)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
    zellog_runtime_wrap_check(${target} ${generated}/${target}.map wrap_check)
    if(arg_SOURCES MATCHES "manager/LibraryEntry.cpp")
        target_link_options(${target} PRIVATE -Wl,--entry,_ZelLibraryEntry@12)
    endif()
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        IMPORT_PREFIX "lib"
        IMPORT_SUFFIX ".dll.a"
        CXX_COMPILER_LAUNCHER "${ZELLOG_DLL_LAUNCHER}"
        CXX_LINKER_LAUNCHER "${ZELLOG_DLL_LAUNCHER}")

    add_custom_command(TARGET ${target} POST_BUILD
        ${wrap_check}
        COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${target}> -DOBJDUMP=${ZELLOG_DLL_OBJDUMP}
                -DNM=${ZELLOG_DLL_NM} -P ${ZELLOG_DLL_DIR}/CheckWriterThreadEnd.cmake
        VERBATIM)
    zellog_symbols_apart(${target} .dll)

    if(arg_MSVC_IMPORT_LIBRARY)
        # MSVC hosts link an import library made from the same exports.
        set(implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${target}.lib)
        add_custom_command(OUTPUT ${implib}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
            COMMAND ${ZELLOG_DLLTOOL} -m i386 -d ${generated}/${target}.def -l ${implib}
            DEPENDS ${generated}/${target}.def
            COMMENT "Making the MSVC import library ${target}.lib"
            VERBATIM)
        add_custom_target(${target}_msvc_implib DEPENDS ${implib})
        add_dependencies(${target} ${target}_msvc_implib)
        set_target_properties(${target} PROPERTIES ZELLOG_MSVC_IMPLIB ${implib})
    endif()
endfunction()
