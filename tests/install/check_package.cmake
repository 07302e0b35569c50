# Packs the build with cpack -G DEB into a scratch folder and checks what the package holds.
#   cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DDPKG_DEB=<dpkg-deb> -DCPACK=<cpack>
#         -DLIBDIR=<lib folder> -P check_package.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G DEB -B ${WORK} --config ${BUILD}/CPackConfig.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB packages ${WORK}/*.deb)
if(NOT result EQUAL 0 OR NOT packages)
    message(FATAL_ERROR "cpack made no package (${result}):\n${out}")
endif()
list(GET packages 0 package)
execute_process(COMMAND ${DPKG_DEB} --contents ${package} OUTPUT_VARIABLE contents
                RESULT_VARIABLE result)
foreach(expected usr/${LIBDIR}/libzmpost.so.0 usr/${LIBDIR}/libovplatform.so.0 usr/bin/orvane
                 usr/include/orvane/zmpost.h usr/${LIBDIR}/cmake/Orvane/OrvaneConfig.cmake
                 usr/${LIBDIR}/pkgconfig/zmpost.pc usr/${LIBDIR}/orvane/orvane-codec.so
                 usr/${LIBDIR}/libovspy.so
                 usr/share/man/man1/orvane.1 usr/share/bash-completion/completions/orvane
                 usr/share/doc/orvane/README.md usr/share/orvane/wireshark/orvane.lua)
    string(FIND "${contents}" "./${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${package} lacks ${expected}:\n${contents}")
    endif()
endforeach()
