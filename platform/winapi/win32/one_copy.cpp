// The one-copy rule on Windows: a named mutex of the session, and the first copy's dialog found
// by its caption.
#include "platform/winapi/one_copy.h"

#include "platform/wine/wine.h"

#include <windows.h>

bool AnotherCopyRuns(const char *caption) {
    // Owned by the main thread until the process ends, which gives it up however it ends.
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\KorvaneSetupOneCopy");
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // A copy that is just ending (started again at once, say) is waited for; longer when it has
    // no dialog any more (under load Wine's server can take seconds to see a process end).
    auto ended = [mutex](DWORD ms) {
        const DWORD waited = WaitForSingleObject(mutex, ms);
        return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    };
    if (ended(2000))
        return false;
    HWND first = FindWindowA(nullptr, caption);
    if (!first) {
        if (ended(10000))
            return false;
        first = FindWindowA(nullptr, caption);
    }
    CloseHandle(mutex);
    // A hidden window is the first copy's dialog during its tests: left alone.
    if (first && IsWindowVisible(first)) {
        if (!IsIconic(first) && GetForegroundWindow() != first &&
            wine::MissesWindowManagerMinimising()) {
            ShowWindow(first, SW_MINIMIZE); // it may be, unbeknown to Wine
            // The window manager minimises it in its own time: restored before that, it would
            // end up minimised (1 in 6 starts without this wait on an idle machine, Wine 8.0).
            Sleep(300);
        }
        if (IsIconic(first))
            ShowWindow(first, SW_RESTORE);
        SetForegroundWindow(first);
    }
    return true;
}
