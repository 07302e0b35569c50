# The fuzz build (-DORVANE_FUZZ=ON, clang only): every library and program is compiled with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage hooks; the targets in
# fuzz/ add libFuzzer's driver. The sanitizer runtime is the shared one, so the shared
# libraries (linked with --no-undefined) resolve its symbols, and the build's programs find it
# through their run path.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_FUZZ needs clang: configure a build of its own with "
                        "CC=clang CXX=clang++ (scripts/fuzz does)")
endif()

add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -shared-libasan)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                OUTPUT_VARIABLE orvane_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${orvane_asan_runtime}")
    message(FATAL_ERROR "ORVANE_FUZZ: clang's sanitizer runtime is missing "
                        "(Debian: libclang-rt-14-dev; scripts/setup --fuzz installs it)")
endif()
get_filename_component(orvane_asan_runtime_dir ${orvane_asan_runtime} DIRECTORY)
list(APPEND CMAKE_BUILD_RPATH ${orvane_asan_runtime_dir})

# A GCC-only attribute in messenger/posting/post_ring.cpp; reported, kept visible meanwhile.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=unknown-attributes>)
