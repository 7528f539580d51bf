# The real platform: the form framework on native Win32 controls; the window lookup and
# DirectX are the system's own, through MinGW-w64's import libraries. DirectX, COM,
# accessibility and the common controls (only the hints' window) are loaded on first use.
include(${PROJECT_SOURCE_DIR}/cmake/delay-imports.cmake)
# Whether the program runs under Wine, and the behaviours of Wine that it answers.
add_library(kvn_wine STATIC wine/wine.cpp wine/wine.h)
target_link_libraries(kvn_wine PUBLIC kernel32)
kvn_target(kvn_wine)
kvn_delay_import(kvn_ddraw ddraw.dll DirectDrawCreate@12 DirectDrawEnumerateA@8)
kvn_delay_import(kvn_dsound dsound.dll DirectSoundEnumerateA@8)
kvn_delay_import(kvn_ole32 ole32.dll CoInitializeEx@8)
kvn_delay_import(kvn_oleaut32 oleaut32.dll SysAllocStringLen@8 VariantInit@4)
kvn_delay_import(kvn_comctl32 comctl32.dll InitCommonControlsEx@4)
kvn_delay_import(kvn_oleacc oleacc.dll CreateStdAccessibleObject@16 LresultFromObject@12)
add_library(kvn_vcl STATIC vcl/application.cpp vcl/application.h vcl/forms.cpp vcl/forms.h
    vcl/peers.h vcl/win32/forms.cpp vcl/win32/accessible.cpp vcl/win32/accessible.h
    vcl/win32/native.h)
target_link_libraries(kvn_vcl PUBLIC kvn_winapi kvn_wine kvn_comctl32 gdi32 user32 kvn_ole32
    kvn_oleaut32 kvn_oleacc)
kvn_target(kvn_vcl)
# The window lookup is the system's; window hooks and the one-copy rule are ours.
add_library(kvn_winapi STATIC winapi/winuser.h winapi/win32/hooks.cpp winapi/win32/hooks.h
    winapi/one_copy.h winapi/win32/one_copy.cpp)
target_link_libraries(kvn_winapi PUBLIC user32 PRIVATE kvn_wine kernel32)
kvn_target(kvn_winapi)
add_library(kvn_dx_common INTERFACE directx/ddraw.h directx/dsound.h directx/display_tests.h)
target_link_libraries(kvn_dx_common INTERFACE kvn_dx_win32 kvn_ddraw kvn_dsound dxguid)
# The call tracer and result names for the device report; the interface identifiers are
# the system's (dxguid), not the stand-ins of guids.cpp.
add_library(kvn_dx_trace STATIC directx/common/results.cpp directx/common/results.h
    directx/common/tracer.cpp directx/common/tracer.h)
target_link_libraries(kvn_dx_trace PUBLIC kvn_dx_common kvn_winapi)
kvn_target(kvn_dx_trace)
add_subdirectory(directx/win32)
