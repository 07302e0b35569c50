# Installs the build into a fresh prefix and builds the C examples against that tree alone:
# through find_package(Orvane), and hello_ports once more through pkg-config (whose flags carry
# the run path); runs them. Checks that orvane's manual page, completion and docs are there,
# and that man renders the page without a warning where man is installed.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir> -DLIBDIR=<lib folder>
#         -DVERSION=<version> [-DFLAGS=<c flags>] -P check_install.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

foreach(expected ${LIBDIR}/libzmpost.so.0 ${LIBDIR}/libovplatform.so.0 ${LIBDIR}/libovmessage.a
                 ${LIBDIR}/libovspy.so
                 ${LIBDIR}/cmake/Orvane/OrvaneConfig.cmake ${LIBDIR}/pkgconfig/zmpost.pc
                 include/orvane/zmpost.h include/orvane/message.h include/orvane/platform/farptr.h
                 bin/orvane share/man/man1/orvane.1 share/bash-completion/completions/orvane
                 share/doc/orvane/README.md share/doc/orvane/docs/architecture.md
                 share/doc/orvane/docs/demo-timeline.svg share/doc/orvane/docs/spy-capture.md
                 share/orvane/wireshark/orvane.lua)
    if(NOT EXISTS ${prefix}/${expected})
        message(FATAL_ERROR "not installed: ${expected}")
    endif()
endforeach()
run(${prefix}/bin/orvane --help)
run(${prefix}/bin/orvane --version)
if(NOT last_output STREQUAL "orvane ${VERSION}\n")
    message(FATAL_ERROR "orvane --version says: ${last_output}")
endif()

file(STRINGS ${prefix}/share/man/man1/orvane.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"orvane ${VERSION}\"")
    message(FATAL_ERROR "orvane.1 is not the page of version ${VERSION}: ${title}")
endif()
find_program(MAN man)
if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l
                            ${prefix}/share/man/man1/orvane.1
                    RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "EXIT STATUS")
        message(FATAL_ERROR "man -l orvane.1 (${result}):\n${warnings}")
    endif()
endif()

# The installed dissector loads from Wireshark's personal Lua plugin folder, where tshark is
# installed.
find_program(TSHARK tshark)
if(TSHARK)
    set(plugins ${WORK}/home/.local/lib/wireshark/plugins)
    file(COPY ${prefix}/share/orvane/wireshark/orvane.lua DESTINATION ${plugins})
    run(${CMAKE_COMMAND} -E env HOME=${WORK}/home ${TSHARK} -G protocols)
    if(NOT last_output MATCHES "\nOrvane message delivery\tORVANE\torvane\n")
        message(FATAL_ERROR "tshark did not load orvane.lua from ${plugins}")
    endif()
endif()

# orvane finds its codec module in the installed tree: a device-format file converts to itself.
if(NOT EXISTS ${prefix}/${LIBDIR}/orvane/orvane-codec.so)
    message(FATAL_ERROR "not installed: ${LIBDIR}/orvane/orvane-codec.so")
endif()
run(${prefix}/bin/orvane tone ${WORK}/t.wav --seconds 0.1)
run(${prefix}/bin/orvane convert ${WORK}/t.wav ${WORK}/t-copy.wav)
file(SHA256 ${WORK}/t.wav tone_hash)
file(SHA256 ${WORK}/t-copy.wav copy_hash)
if(NOT tone_hash STREQUAL copy_hash)
    message(FATAL_ERROR "the installed orvane's convert changed a device-format file")
endif()

# The examples, configured with nothing of the build tree.
run(${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${WORK}/examples -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    -DCMAKE_BUILD_RPATH=${prefix}/${LIBDIR})
run(${CMAKE_COMMAND} --build ${WORK}/examples)
run(${WORK}/examples/hello_ports)
# The installed orvane spy finds the installed spy library and sees the example's deliveries.
run(${prefix}/bin/orvane spy --port HelloPort -- ${WORK}/examples/hello_ports)
if(NOT last_output MATCHES "sent \"HelloPort\" type 1 TEXT=short:[0-9]+ \"hello, ports\"")
    message(FATAL_ERROR "the installed orvane spy traced no send to HelloPort:\n${last_output}")
endif()
if(EXISTS ${prefix}/${LIBDIR}/libovaudio.so.0)
    run(${WORK}/examples/play_sound --out ${WORK}/tone.wav)
    run(${prefix}/bin/orvane info ${WORK}/tone.wav)
    if(NOT last_output MATCHES "plays: yes")
        message(FATAL_ERROR "play_sound rendered no playable file:\n${last_output}")
    endif()
endif()

# pkg-config alone.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs zmpost)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
run(cc ${extra} ${SOURCE}/examples/hello_ports.c ${pc_flags} -o ${WORK}/hello_ports_pc)
run(${WORK}/hello_ports_pc)
