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
