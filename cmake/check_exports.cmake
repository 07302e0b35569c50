# Fails unless the dynamic symbols that LIB defines are exactly the names in LIST, and, when
# HEADERS and MARK are given, unless LIST holds exactly the functions that the headers in the
# folder HEADERS declare on lines starting with MARK.
# Usage: cmake -DLIB=<shared library> -DLIST=<export list> [-DHEADERS=<folder> -DMARK=<macro>]
#        -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only -C ${LIB} OUTPUT_VARIABLE nm_out
                RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(actual "")
foreach(line IN LISTS nm_lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        set(sym "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "\\(.*$" "" sym "${sym}")
        list(APPEND actual "${sym}")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/OrvaneExportList.cmake)
orvane_read_export_list(${LIST} expected ordinals)

list(LENGTH ordinals n_ordinals)
set(unique_ordinals ${ordinals})
list(REMOVE_DUPLICATES unique_ordinals)
list(LENGTH unique_ordinals n_unique)
if(NOT n_ordinals EQUAL n_unique)
    message(FATAL_ERROR "an ordinal is used twice in ${LIST}")
endif()

list(SORT actual)
list(REMOVE_DUPLICATES actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "exports of ${LIB}\n  expected: ${expected}\n  actual:   ${actual}")
endif()
message(STATUS "exports of ${LIB} match ${LIST}")

if(DEFINED HEADERS)
    file(GLOB headers ${HEADERS}/*.h)
    set(declared "")
    foreach(header IN LISTS headers)
        file(STRINGS ${header} declarations REGEX "^${MARK} ")
        foreach(declaration IN LISTS declarations)
            if(NOT declaration MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
                message(FATAL_ERROR "no function name in '${declaration}' (${header})")
            endif()
            list(APPEND declared "${CMAKE_MATCH_1}")
        endforeach()
    endforeach()
    list(SORT declared)
    if(NOT declared STREQUAL expected)
        message(FATAL_ERROR "${LIST} is not what ${HEADERS} declares with ${MARK}\n"
                            "  list:     ${expected}\n  declared: ${declared}")
    endif()
    message(STATUS "${LIST} holds exactly the calls ${HEADERS} declares")
endif()
