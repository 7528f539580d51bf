# The stand-in platform: the form framework and window lookup on Qt, and DirectX with one
# backend per executable. The form framework's part also takes the dialog program's command line
# and its game folder (gamefolder.h).
add_library(kvn_vcl STATIC vcl/forms.h vcl/forms.cpp vcl/peers.h vcl/application.cpp
    vcl/application.h vcl/qt/forms.cpp vcl/qt/bitmaps.cpp vcl/qt/bitmaps.h vcl/qt/native.h vcl/qt/accessible.cpp vcl/qt/accessible.h
    vcl/qt/gamefolder.cpp vcl/qt/gamefolder.h)
target_link_libraries(kvn_vcl PUBLIC Qt6::Widgets)
kvn_target(kvn_vcl)

# The user's private folder and the seals made with the key kept there: the proof that a mark
# on the X server is this user's own, for the SDL layer and the window lookup alike. It needs
# only the C library, so that neither layer depends on the other for it.
add_library(kvn_seal STATIC unix/seal.cpp unix/seal.h)
kvn_target(kvn_seal)

# The window lookup: handles are the native windows of the application's top-level widgets.
# The one-copy rule marks the dialog's X window and finds it from a second copy.
find_package(X11 REQUIRED)
add_library(kvn_winapi STATIC winapi/winuser.h winapi/qt/winuser.cpp winapi/qt/winuser.h
    winapi/one_copy.h winapi/qt/one_copy.cpp)
target_link_libraries(kvn_winapi PUBLIC Qt6::Widgets PRIVATE kvn_seal X11::X11)
kvn_target(kvn_winapi)

add_library(kvn_dx_common STATIC directx/common/guids.cpp directx/common/results.cpp
    directx/common/display_tests.cpp directx/display_tests.h
    directx/common/results.h directx/common/counted.h directx/common/tracer.cpp directx/common/tracer.h directx/ddraw.h
    directx/dsound.h directx/dxtypes.h)
# The DirectX API needs only the handle type of the window lookup, not Qt.
kvn_target(kvn_dx_common)

if(BUILD_TESTING) # simulated hardware: tests and demos only
    add_subdirectory(directx/sim)
endif()
add_subdirectory(directx/sdl)
