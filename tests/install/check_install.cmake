# Installs the build into a fresh prefix and builds the C examples against that tree alone:
# through find_package(Orvane), and hello_ports once more through pkg-config; runs them.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir> [-DFLAGS=<c flags>]
#         -P check_install.cmake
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

foreach(expected lib/libzmpost.so.0 lib/libovplatform.so.0 lib/libovmessage.a
                 lib/cmake/Orvane/OrvaneConfig.cmake lib/pkgconfig/zmpost.pc
                 include/orvane/zmpost.h include/orvane/message.h include/orvane/platform/farptr.h
                 bin/orvane)
    if(NOT EXISTS ${prefix}/${expected})
        message(FATAL_ERROR "not installed: ${expected}")
    endif()
endforeach()
run(${prefix}/bin/orvane --help)
# orvane finds its codec module in the installed tree: a device-format file converts to itself.
file(GLOB codec_module ${prefix}/lib*/orvane/orvane-codec.so ${prefix}/lib/*/orvane/orvane-codec.so)
if(NOT codec_module)
    message(FATAL_ERROR "not installed: <libdir>/orvane/orvane-codec.so")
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
    -DCMAKE_BUILD_RPATH=${prefix}/lib)
run(${CMAKE_COMMAND} --build ${WORK}/examples)
run(${WORK}/examples/hello_ports)
if(EXISTS ${prefix}/lib/libovaudio.so.0)
    run(${WORK}/examples/play_sound --out ${WORK}/tone.wav)
    run(${prefix}/bin/orvane info ${WORK}/tone.wav)
    if(NOT last_output MATCHES "plays: yes")
        message(FATAL_ERROR "play_sound rendered no playable file:\n${last_output}")
    endif()
endif()

# pkg-config alone.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs zmpost)
string(STRIP "${last_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
run(cc ${extra} ${SOURCE}/examples/hello_ports.c ${pc_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK}/hello_ports_pc)
run(${WORK}/hello_ports_pc)
