# zellog's CMake package: find_package(zellog) gives the imported target zellog::zellog,
# which carries zellog.dll, the folder of zellog.h and the import library of the consumer's
# toolchain: lib/zellog.lib for MSVC and clang-cl, lib/libzellog.dll.a for MinGW.
# The package finds its files relative to itself, so the kit may be unpacked anywhere.
get_filename_component(_zellog_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC")
    set(_zellog_implib "${_zellog_prefix}/lib/zellog.lib")
else()
    set(_zellog_implib "${_zellog_prefix}/lib/libzellog.dll.a")
endif()

foreach(_zellog_file "${_zellog_prefix}/include/zellog.h" "${_zellog_prefix}/bin/zellog.dll" "${_zellog_implib}")
    if(NOT EXISTS "${_zellog_file}")
        set(zellog_FOUND FALSE)
        set(zellog_NOT_FOUND_MESSAGE "the zellog kit in ${_zellog_prefix} has no ${_zellog_file}")
        unset(_zellog_file)
        unset(_zellog_implib)
        unset(_zellog_prefix)
        return()
    endif()
endforeach()

if(NOT TARGET zellog::zellog)
    add_library(zellog::zellog SHARED IMPORTED)
    set_target_properties(zellog::zellog PROPERTIES
        IMPORTED_LOCATION "${_zellog_prefix}/bin/zellog.dll"
        IMPORTED_IMPLIB "${_zellog_implib}"
        INTERFACE_INCLUDE_DIRECTORIES "${_zellog_prefix}/include")
endif()

unset(_zellog_file)
unset(_zellog_implib)
unset(_zellog_prefix)
