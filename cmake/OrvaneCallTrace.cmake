# ORVANE_CALL_TRACE: a developer build (scripts/call_walk makes one in build-trace/) whose own
# code, the host's and the libraries', calls a tracer on every function it enters and leaves.
# The tracer (testing/call_trace.c) is a shared library of its own, uninstrumented, linked into
# every program and library built here (found by run path), so that the host and the libraries it loads share one
# record. Functions from system headers (the C++ library, CLI11) are not traced.
if(NOT CMAKE_C_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "ORVANE_CALL_TRACE needs GCC (-finstrument-functions-exclude-file-list)")
endif()

find_package(Threads REQUIRED)
add_library(orvane_call_trace SHARED ${PROJECT_SOURCE_DIR}/testing/call_trace.c)
target_link_libraries(orvane_call_trace PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)

# DWARF 4: binutils' addr2line files some inline functions of headers under the wrong source
# file in DWARF 5.
set(ORVANE_CALL_TRACE_FLAGS -finstrument-functions -gdwarf-4
                            -finstrument-functions-exclude-file-list=/usr/include)

# The targets defined in FOLDER and the folders below it.
function(orvane_call_trace_targets folder out)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS folders)
        orvane_call_trace_targets(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Instruments every target of the folders named: what compiles code gets the flags, what links
# gets the tracer (and a static or object library passes it on to whatever links it).
function(orvane_call_trace)
    foreach(folder IN LISTS ARGN)
        orvane_call_trace_targets(${PROJECT_SOURCE_DIR}/${folder} targets)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
                target_compile_options(${target} PRIVATE ${ORVANE_CALL_TRACE_FLAGS})
                target_link_libraries(${target} PRIVATE orvane_call_trace)
                # The program and the codec module have no run path of their own to find it by.
                target_link_options(${target} PRIVATE
                                    -Wl,-rpath,$<TARGET_FILE_DIR:orvane_call_trace>)
            elseif(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
                target_compile_options(${target} PRIVATE ${ORVANE_CALL_TRACE_FLAGS})
                target_link_libraries(${target} INTERFACE orvane_call_trace)
            endif()
        endforeach()
    endforeach()
endfunction()
