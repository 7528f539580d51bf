// The window of the start-up benchmark's floors under Wine: the dialog's frame, place and client
// size (434 x 326), painting its background; closing it ends the message loop.
#pragma once

#include <windows.h>

namespace bench {

inline constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
inline constexpr DWORD kFrameExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;

// The outer rectangle on the screen.
inline RECT DialogFrame() {
    RECT r{0, 0, 434, 326};
    AdjustWindowRectEx(&r, kFrameStyle, FALSE, kFrameExStyle);
    OffsetRect(&r, 198 - r.left, 121 - r.top);
    return r;
}

inline LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Created hidden.
inline HWND CreateFloorWindow(const char *title) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = FloorWindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = L"KorvaneBenchFloor";
    RegisterClassW(&cls);
    const RECT r = DialogFrame();
    return CreateWindowExA(kFrameExStyle, "KorvaneBenchFloor", title, kFrameStyle, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

inline int ShowAndRun(HWND window) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

} // namespace bench
