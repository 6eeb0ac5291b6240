# run(<command>... [DIR <folder>]): the command run in the folder (WORK_DIR when none is
# given); the test fails with its output unless it succeeds. Its standard output is left
# in run_output.
function(run)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "DIR" "")
    set(dir ${WORK_DIR})
    if(arg_DIR)
        set(dir ${arg_DIR})
    endif()
    execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${dir}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(JOIN arg_UNPARSED_ARGUMENTS " " line)
        message(FATAL_ERROR "failed (${rc}) in ${dir}: ${line}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()
