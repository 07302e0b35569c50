# Fails when a built file's run path (RUNPATH or RPATH) has an empty entry, which the dynamic
# loader reads as the current directory: a library planted there would be loaded.
#   cmake -DFILES="a;b;..." -P check_run_paths.cmake
foreach(file IN LISTS FILES)
    file(READ_ELF ${file} RUNPATH runpath RPATH rpath)
    foreach(path IN ITEMS "${runpath}" "${rpath}")
        if(path STREQUAL "")
            continue()
        endif()
        # READ_ELF gives the entries as a list.
        if(path MATCHES "^;|;;|;$")
            message(FATAL_ERROR "${file}: run path '${path}' has an empty entry")
        endif()
    endforeach()
endforeach()
