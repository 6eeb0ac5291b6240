# The kit as a new user and a packager get it: installed with DESTDIR, or unpacked from
# CPack's ZIP. Checks its layout, the DLL and its symbols, the licence, then builds the
# consumer project against it with CMake and with pkg-config and runs both, runs the
# sample host from the kit three times and has lnav read the logs it wrote.
#   MODE          install: DESTDIR=<work>/stage cmake --install, with the build's prefix
#                 zip: the ZIP that CPack makes, unpacked
#   BUILD_DIR     zellog's build folder; PREFIX its install prefix
#   WORK_DIR      a folder of this test's own; emptied first
#   SOURCE_DIR    zellog's sources (the docs and the licence the kit must hold)
#   CONSUMER_DIR  the consumer project's sources
#   TOOLCHAIN, GENERATOR, MAKE_PROGRAM   what the consumer is built with by CMake
#   CXX           the MinGW compiler the consumer is built with by pkg-config
#   PKG_CONFIG, OBJDUMP, READOBJ, PDBUTIL, GDB, LNAV   the tools that read the kit
#   WINE_RUN      the Wine launcher
#   VERSION       the project version the kit must report
#   STRIPPED      ON for a release build, whose DLL keeps no symbols of its own
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/RunCommand.cmake)

# Fails with the message unless the text matches the regular expression.
function(expect_match text regex message)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${message}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
    run(${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/stage ${CMAKE_COMMAND} --install ${BUILD_DIR})
    set(kit ${WORK_DIR}/stage${PREFIX})
elseif(MODE STREQUAL "zip")
    run(${CMAKE_CPACK_COMMAND} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package)
    set(zip ${WORK_DIR}/package/zellog-${VERSION}-win32.zip)
    if(NOT EXISTS ${zip})
        message(FATAL_ERROR "CPack made no ${zip}")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK_DIR}/unpacked)
    set(kit ${WORK_DIR}/unpacked/zellog-${VERSION}-win32)
else()
    message(FATAL_ERROR "MODE must be install or zip")
endif()

# The layout, file by file: nothing missing, nothing else, nothing in the root.
file(GLOB docs RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/*)
list(TRANSFORM docs PREPEND share/doc/zellog/docs/)
set(expected
    bin/zellog.dll bin/zellog.dll.debug bin/zellog.pdb
    include/zellog.h
    lib/cmake/zellog/zellogConfig.cmake lib/cmake/zellog/zellogConfigVersion.cmake
    lib/libzellog.dll.a lib/pkgconfig/zellog.pc lib/zellog.def lib/zellog.lib
    share/doc/zellog/LICENSE share/doc/zellog/README.md ${docs}
    share/zellog/lnav/zellog.json
    tools/zellog/zeldbgview.exe tools/zellog/zeldbgview.exe.debug tools/zellog/zeldbgview.pdb
    tools/zellog/zellog.dll tools/zellog/zellog.ini
    tools/zellog/zellog_demo.exe tools/zellog/zellog_demo.exe.debug tools/zellog/zellog_demo.pdb)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${kit} ${kit}/*)
list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "the kit in ${kit} differs from its layout:\n missing: ${missing}\n not expected: ${extra}")
endif()
file(READ ${kit}/share/doc/zellog/LICENSE licence)
file(READ ${SOURCE_DIR}/LICENSE source_licence)
if(NOT licence STREQUAL source_licence)
    message(FATAL_ERROR "the kit's LICENSE is not the repository's")
endif()

# A release build (STRIPPED): the DLL and the kit's programs stripped, the DLL small, each
# one's DWARF in the .debug file beside it by .gnu_debuglink (objdump follows the link
# only when the file's CRC matches). Any DLL: a PDB beside it whose signature the DLL's
# debug directory names, with the public symbols.
if(STRIPPED)
    file(SIZE ${kit}/bin/zellog.dll dll_size)
    if(dll_size GREATER 327680)
        message(FATAL_ERROR "bin/zellog.dll has ${dll_size} bytes, more than 320 KB")
    endif()
    foreach(program bin/zellog.dll tools/zellog/zeldbgview.exe tools/zellog/zellog_demo.exe)
        run(${OBJDUMP} -h ${kit}/${program})
        if(run_output MATCHES "\\.debug_")
            message(FATAL_ERROR "${program} still holds debug sections")
        endif()
        expect_match("${run_output}" "\\.gnu_debuglink" "${program} has no .gnu_debuglink")
        run(${OBJDUMP} --dwarf=info --dwarf-depth=1 ${kit}/${program})
        expect_match("${run_output}" "loaded from [^)]*${program}\\.debug"
                     "${program}.debug does not match ${program}")
    endforeach()
endif()
run(${OBJDUMP} --dwarf=info --dwarf-depth=1 ${kit}/bin/zellog.dll)
expect_match("${run_output}" "CZelLogManager\\.cpp" "the DLL's symbols hold no unit of the library")
run(${READOBJ} --coff-debug-directory ${kit}/bin/zellog.dll)
string(REGEX MATCH "PDBGUID: \\(([0-9A-F ]+)\\)" guid_line "${run_output}")
string(REPLACE " " ";" guid_bytes "${CMAKE_MATCH_1}")
string(REGEX MATCH "PDBAge: ([0-9]+)" age_line "${run_output}")
set(dll_age ${CMAKE_MATCH_1})
expect_match("${run_output}" "PDBFileName: zellog\\.pdb" "bin/zellog.dll names no zellog.pdb:\n${run_output}")
# The GUID as the PDB prints it: the first three fields little-endian.
list(LENGTH guid_bytes guid_length)
if(NOT guid_length EQUAL 16)
    message(FATAL_ERROR "bin/zellog.dll has no PDB signature:\n${run_output}")
endif()
set(guid "")
foreach(index 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 11 12 13 14 15)
    if(index STREQUAL "-")
        string(APPEND guid "-")
    else()
        list(GET guid_bytes ${index} byte)
        string(APPEND guid ${byte})
    endif()
endforeach()
run(${PDBUTIL} dump --summary --publics ${kit}/bin/zellog.pdb)
expect_match("${run_output}" "GUID: {${guid}}" "bin/zellog.pdb is not the PDB of bin/zellog.dll (${guid})")
expect_match("${run_output}" "Age: ${dll_age}" "bin/zellog.pdb has another age than bin/zellog.dll")
expect_match("${run_output}" "S_PUB32 [^\\n]*`_GetLogManager`"
             "bin/zellog.pdb has no public symbol GetLogManager")
expect_match("${run_output}" "`__ZN14CZelLogManager" "bin/zellog.pdb names no function of the library")

# gdb finds the line of GetLogManager from the DLL as the kit lays it out, under a path
# relative to the project; the symbols name no folder of the build machine.
run(${GDB} -nx -batch -ex "info line GetLogManager" ${kit}/bin/zellog.dll)
expect_match("${run_output}" "Line [0-9]+ of \"src/manager/[A-Za-z]+\\.cpp\""
             "gdb finds no line of GetLogManager in bin/zellog.dll:\n${run_output}")
foreach(symbols bin/zellog.dll.debug tools/zellog/zeldbgview.exe.debug tools/zellog/zellog_demo.exe.debug)
    file(STRINGS ${kit}/${symbols} machine_paths REGEX "${SOURCE_DIR}|${BUILD_DIR}")
    if(machine_paths)
        list(GET machine_paths 0 machine_path)
        message(FATAL_ERROR "${symbols} names the build machine's folders: ${machine_path}")
    endif()
endforeach()

# The PE headers name Windows 7 (6.1) as the oldest Windows, as the DLL needs.
foreach(program bin/zellog.dll tools/zellog/zeldbgview.exe tools/zellog/zellog_demo.exe)
    run(${OBJDUMP} -p ${kit}/${program})
    foreach(field MajorOSystemVersion MajorSubsystemVersion MinorOSystemVersion MinorSubsystemVersion)
        set(value 1)
        if(field MATCHES "^Major")
            set(value 6)
        endif()
        expect_match("${run_output}" "${field}[ \t]+${value}\n" "${program}: ${field} is not ${value}")
    endforeach()
endforeach()

# The consumer built with CMake. zellog_DIR rather than CMAKE_PREFIX_PATH: the cross
# toolchain re-roots package searches under the MinGW sysroot, and a kit unpacked
# elsewhere is found only by its own folder.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -Dzellog_DIR=${kit}/lib/cmake/zellog -DZELLOG_EXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WINE_RUN} ${WORK_DIR}/consumer/zellog_consumer.exe)
expect_match("${run_output}" "zellog_consumer: ok"
             "the CMake consumer did not report success:\n${run_output}")

# The consumer built with pkg-config, with nothing but the kit's .pc file to go by.
set(pkg ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${kit}/lib/pkgconfig PKG_CONFIG_PATH= ${PKG_CONFIG})
run(${pkg} --modversion zellog)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "zellog.pc says version ${pc_version}, expected ${VERSION}")
endif()
run(${pkg} --cflags --libs zellog)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run(${pkg} --variable=bindir zellog)
string(STRIP "${run_output}" pc_bindir)
file(MAKE_DIRECTORY ${WORK_DIR}/pkgconfig)
run(${CXX} -std=c++17 ${CONSUMER_DIR}/consumer.cpp ${pc_flags} -static -o ${WORK_DIR}/pkgconfig/zellog_consumer.exe)
file(COPY ${pc_bindir}/zellog.dll DESTINATION ${WORK_DIR}/pkgconfig)
run(${WINE_RUN} ${WORK_DIR}/pkgconfig/zellog_consumer.exe)
expect_match("${run_output}" "zellog_consumer: ok"
             "the pkg-config consumer did not report success:\n${run_output}")

# The sample host as it lies in the kit, started from another folder three times: its
# settings file and its zellog.dll are found beside it, its logs go to the current
# folder, and each run moves the previous logs into the backups.
set(sample_run ${WORK_DIR}/sample-run)
file(MAKE_DIRECTORY ${sample_run})
foreach(round 1 2 3)
    run(${WINE_RUN} ${kit}/tools/zellog/zellog_demo.exe DIR ${sample_run})
endforeach()
file(READ ${sample_run}/logs/device.log device_log)
expect_match("${device_log}" "^ERROR: [0-9-]+ [0-9:]+ port COM3 did not answer \\(error 121\\)"
             "the sample host wrote no device.log of its own:\n${device_log}")

# Started inside the kit, the sample writes nothing there and says why; --logs names a
# folder of the user's instead, wherever it is started.
foreach(inside ${kit} ${kit}/tools/zellog)
    execute_process(COMMAND ${WINE_RUN} ${kit}/tools/zellog/zellog_demo.exe WORKING_DIRECTORY ${inside}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "lies in the kit")
        message(FATAL_ERROR "the sample started in ${inside} did not refuse to log there (${rc}):\n${out}${err}")
    endif()
endforeach()
set(named_logs ${WORK_DIR}/named-logs)
string(REPLACE "/" "\\" named_logs_windows "Z:${named_logs}")
run(${WINE_RUN} ${kit}/tools/zellog/zellog_demo.exe --logs ${named_logs_windows} DIR ${kit})
if(NOT EXISTS ${named_logs}/device.log)
    message(FATAL_ERROR "the sample wrote no device.log into the folder --logs named")
endif()
file(GLOB_RECURSE after LIST_DIRECTORIES false RELATIVE ${kit} ${kit}/*)
list(SORT after)
if(NOT after STREQUAL found)
    message(FATAL_ERROR "the sample's runs changed the kit:\n${after}")
endif()

# lnav reads what the sample wrote, and the guide's lnav lines run on it as printed.
include(${CMAKE_CURRENT_LIST_DIR}/KitLnavChecks.cmake)
check_lnav_reads_every_record(${kit} ${sample_run})
check_guide_lnav_lines(${kit} ${sample_run})
message(STATUS "kit ${MODE}: layout, symbols, CMake and pkg-config consumers, sample host and lnav checked")
