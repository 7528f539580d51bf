# The real platform: Win32 controls, DirectX and the Win32 file calls (cmake/mingw-w64-*.cmake).
enable_language(RC)
add_compile_definitions(NOMINMAX STRICT)
if(BUILD_TESTING)
    # Debian's GoogleTest sources, built with the program's compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The folders of this platform alone, added after the programs: none.
set(KVN_PLATFORM_FOLDERS "")
