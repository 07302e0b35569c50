# The names an installed Orvane gives a host (find_package(Orvane)), for hosts built in the
# tree: Orvane::zmpost brings the message accessors and the platform, Orvane::ovaudio the
# messenger too.
add_library(orvane_platform_host INTERFACE)
target_link_libraries(orvane_platform_host INTERFACE ovplatform)
add_library(Orvane::platform ALIAS orvane_platform_host)

add_library(orvane_zmpost_host INTERFACE)
target_link_libraries(orvane_zmpost_host INTERFACE zmpost ovmessage ovplatform)
add_library(Orvane::zmpost ALIAS orvane_zmpost_host)

add_library(orvane_ovaudio_host INTERFACE)
target_link_libraries(orvane_ovaudio_host INTERFACE ovaudio orvane_zmpost_host)
add_library(Orvane::ovaudio ALIAS orvane_ovaudio_host)
