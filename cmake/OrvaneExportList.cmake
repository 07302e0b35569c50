# orvane_read_export_list(<list-file> <names-var> <ordinals-var>)
#
# Reads an export list: one export a line, "NAME ORDINAL", '#' starting a comment. Sets the two
# variables to the names and their ordinals, in the file's order; a malformed line is fatal.
# The build (the linker version script), the export check and the tests that load the
# libraries (orvane_export_names, below) all read lists through it.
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

# orvane_export_names(<target> <macro> <library>)
#
# Defines macro for target's sources as the names of library's export list, read through
# orvane_read_export_list and separated by blanks, so that a test checks a built library
# against the very list its build used (testing/export_names.h splits the text).
function(orvane_export_names target macro library)
    get_target_property(list_file ${library} ORVANE_EXPORT_LIST)
    orvane_read_export_list(${list_file} names ordinals)
    list(JOIN names " " joined)
    target_compile_definitions(${target} PRIVATE ${macro}="${joined}")
endfunction()
