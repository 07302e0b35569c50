# orvane_export_list(<target> <list-file>)
#
# The list file (read by orvane_read_export_list) names the exports with their ordinals. They
# become the library's whole dynamic interface through a generated linker version script; names
# with "::" are C++ members and are matched demangled, whatever their parameters. A test compares
# the result with the list.
include(${CMAKE_CURRENT_LIST_DIR}/OrvaneExportList.cmake)

function(orvane_export_list target list_file)
    orvane_read_export_list(${list_file} names ordinals)
    set(c_names "")
    set(cxx_names "")
    foreach(name IN LISTS names)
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
