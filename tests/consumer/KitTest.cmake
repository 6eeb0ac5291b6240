# Builds the consumer project against a fresh kit, as a new user would, and runs it.
#   MODE          install: the kit is `cmake --install` of the build into a local folder
#                 zip: the kit is the ZIP that CPack makes, unpacked
#   BUILD_DIR     zellog's build folder
#   WORK_DIR      a folder of this test's own; emptied first
#   CONSUMER_DIR  the consumer project's sources
#   TOOLCHAIN     the MinGW toolchain file
#   GENERATOR, MAKE_PROGRAM   what the consumer is built with
#   WINE_RUN      the Wine launcher
#   VERSION       the project version the package must report
#   EXTRA_FILES   kit files that must exist besides the fixed list (optional)
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " line)
        message(FATAL_ERROR "failed (${rc}): ${line}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
    set(kit ${WORK_DIR}/kit)
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${kit})
elseif(MODE STREQUAL "zip")
    run(${CMAKE_CPACK_COMMAND} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package)
    file(GLOB zips ${WORK_DIR}/package/zellog-${VERSION}-win32.zip)
    list(LENGTH zips count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "CPack made no zellog-${VERSION}-win32.zip in ${WORK_DIR}/package")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${zips} DESTINATION ${WORK_DIR}/unpacked)
    set(kit ${WORK_DIR}/unpacked/zellog-${VERSION}-win32)
else()
    message(FATAL_ERROR "MODE must be install or zip")
endif()

set(missing)
foreach(file include/zellog.h bin/zellog.dll bin/zellog_demo.exe lib/zellog.lib lib/libzellog.dll.a
             lib/cmake/zellog/zellogConfig.cmake lib/cmake/zellog/zellogConfigVersion.cmake
             docs/README.md README.md ${EXTRA_FILES})
    if(NOT EXISTS ${kit}/${file})
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "the kit in ${kit} lacks: ${missing}")
endif()

# zellog_DIR rather than CMAKE_PREFIX_PATH: the cross toolchain re-roots package searches
# under the MinGW sysroot, and a kit unpacked elsewhere is found only by its own folder.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -Dzellog_DIR=${kit}/lib/cmake/zellog -DZELLOG_EXPECTED_VERSION=${VERSION})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WINE_RUN} ${WORK_DIR}/consumer/zellog_consumer.exe)
if(NOT run_output MATCHES "zellog_consumer: ok")
    message(FATAL_ERROR "the consumer did not report success:\n${run_output}")
endif()
message(STATUS "${run_output}")
