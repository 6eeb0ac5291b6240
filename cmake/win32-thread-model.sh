#!/bin/sh
# Compiler launcher of zellog's DLL targets (cmake/ZellogDll.cmake): runs the compiler
# named first, the win32 thread model's, in place of the one CMake chose (named second),
# with the same arguments.
compiler=$1
shift 2
exec "$compiler" "$@"
