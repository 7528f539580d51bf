// Window procedures chained onto a window of this thread, each added and removed on its own and
// in any order. Done here rather than with the common controls' subclassing, which would load
// that library (and, under Wine, its window classes) on the dialog's way to its first frame.
#pragma once

#include <windows.h>

namespace winapi {

// Sees a message before the window's own procedure and before older hooks, and passes it on
// with CallNextHook (or answers it itself).
using WindowHook = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                               DWORD_PTR data);

// Adds a hook to a window of this thread; a hook already there with the same function and id
// gets the new data. False for another thread's window or a window that is gone.
bool AddHook(HWND window, WindowHook hook, UINT_PTR id, DWORD_PTR data);
// Removes a hook. With the last one gone the window gets its own procedure back, unless a
// procedure was installed over ours meanwhile (then ours stays and only passes messages on).
// Every hook goes when the window is destroyed, after its last message.
bool RemoveHook(HWND window, WindowHook hook, UINT_PTR id);
// From inside a hook: the message to the next older hook, or to the window's own procedure.
LRESULT CallNextHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace winapi
