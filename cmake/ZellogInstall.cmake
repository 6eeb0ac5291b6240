# The host developer's kit: what `cmake --install` puts into the prefix and CPack zips.
#   include/zellog.h
#   bin/zellog.dll, bin/zellog_demo.exe, bin/zeldbgview.exe
#   lib/zellog.lib (MSVC), lib/libzellog.dll.a (MinGW), lib/zellog.def
#   lib/cmake/zellog/     the CMake package (zellog::zellog)
#   docs/, README.md
include(CMakePackageConfigHelpers)

install(TARGETS zellog RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
get_target_property(zellog_msvc_implib zellog ZELLOG_MSVC_IMPLIB)
install(FILES ${zellog_msvc_implib} ${PROJECT_SOURCE_DIR}/src/manager/zellog.def DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/zellog.h DESTINATION include)

install(TARGETS zellog_demo RUNTIME DESTINATION bin)
if(TARGET zeldbgview)
    install(TARGETS zeldbgview RUNTIME DESTINATION bin)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

# The version file also refuses a 64-bit consumer: the kit is 32-bit only.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zellogConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/zellogConfig.cmake ${CMAKE_BINARY_DIR}/zellogConfigVersion.cmake
        DESTINATION lib/cmake/zellog)

set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME zellog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zellog logging library for 32-bit Windows hosts")
set(CPACK_PACKAGE_FILE_NAME zellog-${PROJECT_VERSION}-win32)
include(CPack)
