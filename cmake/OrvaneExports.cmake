# orvane_export_list(<target> <list-file>)
#
# The list file has one export a line, "NAME ORDINAL", '#' starting a comment. The names become
# the library's whole dynamic interface through a generated linker version script; names with
# "::" are C++ members and are matched demangled, whatever their parameters. A test compares
# the result with the list.
function(orvane_export_list target list_file)
    file(STRINGS ${list_file} lines)
    set(c_names "")
    set(cxx_names "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        string(REGEX MATCH "^[^ \t]+" name "${line}")
        if(name MATCHES "::")
            # Unquoted, so that the linker reads it as a glob over the demangled name with its
            # parameter list; a quoted name would only match literally.
            string(APPEND cxx_names "      ${name}*;\n")
        else()
            string(APPEND c_names "    ${name};\n")
        endif()
    endforeach()
    set(script "{\n  global:\n${c_names}")
    if(NOT cxx_names STREQUAL "")
        string(APPEND script "    extern \"C++\" {\n${cxx_names}    };\n")
    endif()
    string(APPEND script "  local: *;\n};\n")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
    file(WRITE ${out} "${script}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    target_link_options(${target} PRIVATE -Wl,--version-script=${out})
    if(NOT ORVANE_FUZZ)  # there the sanitizer runtime comes with the program that loads it
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${out}
                          ORVANE_EXPORT_LIST ${list_file})
endfunction()
