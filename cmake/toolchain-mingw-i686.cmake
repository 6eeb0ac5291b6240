# Cross build for 32-bit Windows with MinGW-w64's posix thread variant (GoogleTest and the
# test programs need std::mutex). The DLL targets switch to the win32 variant of the same
# compiler (cmake/ZellogDll.cmake): the library uses Win32 primitives only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZELLOG_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELLOG_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELLOG_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELLOG_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELLOG_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLL at run time: libgcc, libstdc++ and winpthreads go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
