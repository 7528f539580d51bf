// Floor of the start-up benchmark under Wine, for reference: a bare Win32 window with the
// dialog's client size (434 x 326) and frame, shown at once, that paints its background and ends
// when closed.
//   bench-bare-window.exe TITLE
#include "bench/floor_window_win32.h"

int main(int argc, char **argv) {
    const HWND window = bench::CreateFloorWindow(argc > 1 ? argv[1] : "Korvane bench floor");
    return window ? bench::ShowAndRun(window) : 1;
}
