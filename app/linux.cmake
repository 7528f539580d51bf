# The banner and the icon, in the program's resources, stored as they are: a compressed banner
# is inflated at every start before the window can show.
qt_add_resources(kvn_program assets PREFIX "/" BASE ${PROJECT_SOURCE_DIR} OPTIONS -no-compress
    FILES ${PROJECT_SOURCE_DIR}/assets/banner.bmp ${PROJECT_SOURCE_DIR}/assets/mainicon.ico)

# The product: real displays and sound devices.
# Installed as korvane-setup: a name of its own in /usr/bin and in the manual.
add_executable(setup setup.cpp)
set_target_properties(setup PROPERTIES OUTPUT_NAME korvane-setup)
target_link_libraries(setup PRIVATE kvn_program kvn_dx_sdl)
kvn_target(setup)
