# Installing: the libraries with SONAME versions, the public headers, orvane with its manual
# page, bash completion and the spy's Wireshark dissector, the README and docs, a CMake package
# (find_package(Orvane) gives Orvane::platform, Orvane::zmpost, Orvane::ovaudio) and pkg-config
# files; cpack -G DEB packs the same tree.
set(orvane_libraries ovplatform zmpost ovaudio)
# Installed files keep the RUNPATH they were built with (BUILD_WITH_INSTALL_RPATH), so that it
# holds in build/ and in the installed tree alike. Otherwise CMake pads the build tree's RUNPATH
# with empty entries to edit it at install, and the dynamic loader takes an empty entry for the
# current directory: every library would be looked for there first, and one planted there loaded.
foreach(library IN LISTS orvane_libraries)
    # Each library finds its siblings beside itself wherever the tree is installed.
    set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION}
                          SOVERSION ${PROJECT_VERSION_MAJOR} INSTALL_RPATH "$ORIGIN"
                          BUILD_WITH_INSTALL_RPATH ON)
endforeach()
# orvane links none of them: it loads them by path from beside itself (apps/orvane/
# libraries/library_calls.h), so it needs no run path.
set_target_properties(orvane PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
# The decoding module needs only the system's libsndfile and libsoxr.
set_target_properties(orvane-codec PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
# The spy, preloaded into the programs orvane spy runs, needs nothing of the project either.
set_target_properties(ovspy PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS ${orvane_libraries} ovmessage
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT devel
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT devel)
install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
# The spy library lies beside the others, where orvane spy looks for it and a host that
# preloads it by hand finds it.
install(TARGETS ovspy LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
# The decoding module orvane loads on first use, found relative to the program.
install(TARGETS orvane-codec LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/orvane
        COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orvane
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT devel)
install(FILES ${PROJECT_SOURCE_DIR}/docs/orvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/apps/orvane/completion/orvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvane
        COMPONENT runtime)
# The Wireshark dissector of orvane spy's captures (tshark -X lua_script:..., or copied into
# Wireshark's Lua plugin folder).
install(FILES ${PROJECT_SOURCE_DIR}/spy/wireshark/orvane.lua
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane/wireshark COMPONENT runtime)
# The README with the docs beside it as in the source tree, so that its links hold.
set(orvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${orvane_doc_dir} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/architecture.md ${PROJECT_SOURCE_DIR}/docs/performance.md
              ${PROJECT_SOURCE_DIR}/docs/testing.md ${PROJECT_SOURCE_DIR}/docs/demo-timeline.svg
              ${PROJECT_SOURCE_DIR}/docs/spy-capture.md
        DESTINATION ${orvane_doc_dir}/docs COMPONENT runtime)

# The package files find the tree from where they lie, so an installed tree can be moved.
set(orvane_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Orvane)
file(RELATIVE_PATH ORVANE_PREFIX_FROM_PACKAGE /prefix/${orvane_package_dir} /prefix)
file(RELATIVE_PATH ORVANE_PREFIX_FROM_PKGCONFIG /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
set(ORVANE_SOVERSION ${PROJECT_VERSION_MAJOR})
include(CMakePackageConfigHelpers)
configure_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneConfig.cmake.in
               ${PROJECT_BINARY_DIR}/package/OrvaneConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrvaneConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/OrvaneConfig.cmake
              ${PROJECT_BINARY_DIR}/package/OrvaneConfigVersion.cmake
        DESTINATION ${orvane_package_dir} COMPONENT devel)

set(orvane_pkgconfig ovplatform zmpost ovaudio)
foreach(pc IN LISTS orvane_pkgconfig)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc
                   @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT devel)
endforeach()

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane developers <orvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Orvane messaging core: the messenger and sound libraries, their platform layer and orvane")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The sdl device loads SDL2 with dlopen, so no library links it and dpkg-shlibdeps cannot see
# it: it is named here when the device is built.
set(orvane_package_depends "libsndfile1, libsoxr0")
get_property(orvane_wave_sdl GLOBAL PROPERTY ORVANE_WAVE_SDL)
if(orvane_wave_sdl)
    string(APPEND orvane_package_depends ", libsdl2-2.0-0")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${orvane_package_depends}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
