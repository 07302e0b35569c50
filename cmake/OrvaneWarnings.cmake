# Warnings everywhere, as errors unless ORVANE_WERROR is off (a newer compiler's new warning must
# not stop a user's build; CI keeps it on). The sanitizer build adds ASan and UBSan to every
# target.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
if(ORVANE_WERROR)
    add_compile_options(-Werror)
endif()

if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
