# orvane_read_export_list(<list-file> <names-var> <ordinals-var>)
#
# Reads an export list: one export a line, "NAME ORDINAL", '#' starting a comment. Sets the two
# variables to the names and their ordinals, in the file's order; a malformed line is fatal.
# Both the build (the linker version script) and the export check read lists through it.
function(orvane_read_export_list list_file names_var ordinals_var)
    file(STRINGS ${list_file} lines)
    set(names "")
    set(ordinals "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^([^ \t]+)[ \t]+([0-9]+)$")
            message(FATAL_ERROR "malformed export line in ${list_file}: '${line}'")
        endif()
        list(APPEND names "${CMAKE_MATCH_1}")
        list(APPEND ordinals "${CMAKE_MATCH_2}")
    endforeach()
    set(${names_var} "${names}" PARENT_SCOPE)
    set(${ordinals_var} "${ordinals}" PARENT_SCOPE)
endfunction()
