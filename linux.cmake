# The stand-in platform: Qt, SDL and OpenGL.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
if(BUILD_TESTING)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    find_package(GTest REQUIRED)
endif()

# The folders of this platform alone, added after the programs (their install rules name them):
# what `cmake --install` puts under the prefix (dist/).
set(KVN_PLATFORM_FOLDERS dist)

# The install folders (GNUInstallDirs, as a packager sets them) and the display helper's: by
# default <libexecdir>/korvane-setup. The programs look for it from their own folder by the
# relative way from the programs' folder to it, then at its installed place.
include(GNUInstallDirs)
include(cmake/linux-install.cmake)
set(KVN_HELPER_DIR "" CACHE STRING
    "Folder of the display helper, under the prefix or absolute (empty: <CMAKE_INSTALL_LIBEXECDIR>/korvane-setup)")
if(NOT KVN_HELPER_DIR)
    set(KVN_HELPER_DIR "${CMAKE_INSTALL_LIBEXECDIR}/korvane-setup")
endif()
kvn_helper_paths(KVN_HELPER_FULL_DIR KVN_HELPER_FROM_BINDIR "${CMAKE_INSTALL_PREFIX}"
    "${CMAKE_INSTALL_BINDIR}" "${KVN_HELPER_DIR}")
