# The product on Windows: a GUI program with its icon, banner, version and manifest in its
# resources, and the guard that puts the display mode back under Wine (its own program).
set(KVN_DISPLAY_GUARD ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/display-guard.exe)
configure_file(setup.rc.in setup.rc @ONLY)
configure_file(setup.manifest.in setup.manifest @ONLY)
add_executable(setup WIN32 setup.cpp ${CMAKE_CURRENT_BINARY_DIR}/setup.rc)
add_dependencies(setup display-guard)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/setup.rc PROPERTIES
    OBJECT_DEPENDS ${KVN_DISPLAY_GUARD})
target_link_libraries(setup PRIVATE kvn_program kvn_dx_win32)
kvn_target(setup)
