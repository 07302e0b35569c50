# The fuzz build (-DORVANE_FUZZ=ON, clang only): every library and program is compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage hooks; the targets in
# fuzz/ add libFuzzer's driver. Clang links the sanitizer runtime into the programs only, so
# the shared libraries leave its symbols (and the coverage hooks) to the program that loads
# them: OrvaneExports.cmake drops --no-undefined in this build.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_FUZZ needs clang: configure a build of its own with "
                        "CC=clang CXX=clang++ (scripts/fuzz does)")
endif()

add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                OUTPUT_VARIABLE orvane_fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${orvane_fuzzer_runtime}")
    message(FATAL_ERROR "ORVANE_FUZZ: clang's libFuzzer runtime is missing "
                        "(Debian: libclang-rt-14-dev; scripts/setup --fuzz installs it)")
endif()
