# The host developer's kit: what `cmake --install` puts into the prefix and CPack zips.
# Nothing lies loose in the prefix's root.
#   include/zellog.h
#   bin/zellog.dll
#   bin/zellog.pdb, bin/zellog.dll.debug   the DLL's symbols: public symbols for Windows
#                                          debuggers, DWARF for gdb (.gnu_debuglink)
#   lib/zellog.lib (MSVC), lib/libzellog.dll.a (MinGW), lib/zellog.def
#   lib/cmake/zellog/     the CMake package (zellog::zellog) and its version file
#   lib/pkgconfig/zellog.pc
#   share/doc/zellog/     README.md, LICENSE and the guide in docs/
#   share/zellog/lnav/    the lnav format of zellog's log files
#   tools/zellog/         zeldbgview.exe and the sample host with its settings file and a
#                         zellog.dll of its own, so that it runs where it lies; the two
#                         programs' symbols beside them (.exe.debug, .pdb)
include(CMakePackageConfigHelpers)

install(TARGETS zellog RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
get_target_property(zellog_msvc_implib zellog ZELLOG_MSVC_IMPLIB)
get_target_property(zellog_symbol_files zellog ZELLOG_SYMBOL_FILES)
install(FILES ${zellog_msvc_implib} ${PROJECT_SOURCE_DIR}/src/manager/zellog.def DESTINATION lib)
# Beside the DLL, where Windows debuggers look for the PDB first and gdb for the file its
# .gnu_debuglink names.
install(FILES ${zellog_symbol_files} DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/include/zellog.h DESTINATION include)

# The version file also refuses a 64-bit consumer: the kit is 32-bit only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zellogConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/zellogConfig.cmake ${CMAKE_BINARY_DIR}/zellogConfigVersion.cmake
        DESTINATION lib/cmake/zellog)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zellog.pc.in ${CMAKE_BINARY_DIR}/zellog.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zellog.pc DESTINATION lib/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/zellog)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/zellog/docs)
install(FILES ${PROJECT_SOURCE_DIR}/tools/lnav/zellog.json DESTINATION share/zellog/lnav)

install(TARGETS zellog_demo zeldbgview RUNTIME DESTINATION tools/zellog)
foreach(program zellog_demo zeldbgview)
    get_target_property(program_symbols ${program} ZELLOG_SYMBOL_FILES)
    install(FILES ${program_symbols} DESTINATION tools/zellog)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/demo/zellog.ini $<TARGET_FILE:zellog> DESTINATION tools/zellog)

set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME zellog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zellog logging library for 32-bit Windows hosts")
set(CPACK_PACKAGE_FILE_NAME zellog-${PROJECT_VERSION}-win32)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
