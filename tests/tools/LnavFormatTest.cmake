# The lnav format (tools/lnav/zellog.json) on lines of the kinds zellog writes, each case
# one timed record (CR LF ended, as in a log file) and what lnav must read of it: a source
# position only where a file name with an extension stands (folders and spaces allowed),
# the body without its CR, and the lines after a record (a second message line, a binary
# record) not in its body.
#   LNAV      lnav
#   FORMAT    the format file
#   WORK_DIR  a folder of this test's own; emptied first
cmake_minimum_required(VERSION 3.25)

# line | level | lnav's level | source file | source line | body
set(cases
    "DEBUG: @T@ retry: 3 attempts left|DEBUG|debug|||retry: 3 attempts left"
    "DEBUG: @T@ C:\\Program Files\\pump 2\\my connect.cpp: 7 opened|DEBUG|debug|C:\\Program Files\\pump 2\\my connect.cpp|7|opened"
    "\tERROR: @T@ a b.cpp: -3 two\r\nsecond line\r\nBINARY: xx|ERROR|error|a b.cpp|-3|two"
    "ENTRY_EXIT: @T@ connect.cpp: 41 -> Connect|ENTRY_EXIT|trace|connect.cpp|41|-> Connect"
    "TIMING: @T@ version 1.2: 3 ok|TIMING|stats|||version 1.2: 3 ok"
    "UNKNOWN: @T@ odd \rcarriage|UNKNOWN|notice|||odd \rcarriage"
    "@T@ free text||info|||free text")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(log "")
set(expected)
set(second 10)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 line)
    math(EXPR second "${second} + 1")
    string(REPLACE "@T@" "2026-12-22 17:04:${second}:117" line "${line}")
    string(APPEND log "${line}\r\n")
    list(REMOVE_AT fields 0)
    list(JOIN fields "|" rest)
    list(APPEND expected "2026-12-22 17:04:${second}.117|${rest}")
endforeach()
file(WRITE ${WORK_DIR}/case.log "${log}")

set(lnav ${CMAKE_COMMAND} -E env HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}/.config ${LNAV})
execute_process(COMMAND ${lnav} -i ${FORMAT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lnav did not install the format:\n${out}${err}")
endif()
execute_process(COMMAND ${lnav} -n
                        -c ";SELECT log_time, level, log_level, source_file, source_line, log_body FROM zellog_log"
                        -c ":write-json-to -" ${WORK_DIR}/case.log
                RESULT_VARIABLE rc OUTPUT_VARIABLE rows ERROR_VARIABLE err)
string(JSON count ERROR_VARIABLE error LENGTH "${rows}")
if(NOT rc EQUAL 0 OR error)
    message(FATAL_ERROR "lnav did not answer the query:\n${rows}${err}")
endif()
set(read)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    set(row)
    foreach(key log_time level log_level source_file source_line log_body)
        string(JSON value ERROR_VARIABLE error GET "${rows}" ${index} ${key})
        if(error OR value STREQUAL "null")
            set(value "")
        endif()
        list(APPEND row "${value}")
    endforeach()
    list(JOIN row "|" row)
    list(APPEND read "${row}")
endforeach()
if(NOT read STREQUAL expected)
    list(JOIN read "\n  " read_lines)
    list(JOIN expected "\n  " expected_lines)
    message(FATAL_ERROR "lnav read:\n  ${read_lines}\nexpected:\n  ${expected_lines}")
endif()
