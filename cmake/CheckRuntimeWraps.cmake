# Run after a zellog DLL is linked, before it is stripped (cmake/ZellogStaticRuntime.cmake):
# fails unless each wrapped name is referenced by the static runtime, that is by some input
# of the link other than the DLL's own objects.
#   TARGET   the DLL's target; its objects are those under CMakeFiles/<TARGET>.dir/
#   DLL      the linked DLL, deleted when the check fails
#   MAP      the linker map, written with --cref
#   WRAPPED  the names given to --wrap, separated by commas
#
# The proof is the linker's cross reference table: --wrap turns each undefined reference to
# a name into one to __wrap_<name>, and the table lists under that symbol the file that
# defines it (StaticRuntime.cpp) and every file that refers to it. Whether the definition
# survived --gc-sections proves nothing here: the unwind tables keep every function.

function(fail)
    string(CONCAT text ${ARGV})
    file(REMOVE ${DLL})
    message(FATAL_ERROR "${TARGET}: ${text}\n${DLL} was deleted.")
endfunction()

# The files that the table lists under <symbol>, the defining one first.
function(cross_reference_files result table symbol)
    string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" pattern "${symbol}")
    string(REGEX MATCH "\n${pattern} +[^\n]*(\n +[^\n ][^\n]*)*" entry "${table}")
    if(NOT entry)
        set(${result} "" PARENT_SCOPE)
        return()
    endif()
    string(LENGTH "\n${symbol}" name_length)
    string(SUBSTRING "${entry}" ${name_length} -1 entry)
    string(REGEX REPLACE "^ +" "" entry "${entry}")
    string(REGEX REPLACE "\n +" ";" files "${entry}")
    set(${result} "${files}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${MAP})
    fail("the linker wrote no map to ${MAP}")
endif()
file(READ ${MAP} map)
string(FIND "${map}" "\nCross Reference Table\n" table_start)
if(table_start LESS 0)
    fail("${MAP} has no cross reference table (link with --cref)")
endif()
string(SUBSTRING "${map}" ${table_start} -1 table)

string(REPLACE "," ";" wrapped "${WRAPPED}")
set(unreferenced)
foreach(name IN LISTS wrapped)
    cross_reference_files(files "${table}" "__wrap_${name}")
    set(referenced FALSE)
    foreach(file IN LISTS files)
        string(FIND "${file}" "CMakeFiles/${TARGET}.dir/" own)
        if(own LESS 0)
            set(referenced TRUE)
        endif()
    endforeach()
    if(NOT referenced)
        list(APPEND unreferenced ${name})
    endif()
endforeach()

if(unreferenced)
    list(JOIN unreferenced ", " names)
    fail("the static runtime does not reference ${names}: --wrap took no effect, and "
         "src/manager/StaticRuntime.cpp does not see the calls it is there for. Find what "
         "this compiler's runtime calls instead, then StaticRuntime.cpp and "
         "ZELLOG_RUNTIME_WRAPPED in cmake/ZellogStaticRuntime.cmake follow it. The linker's "
         "cross reference table is in ${MAP}.")
endif()
