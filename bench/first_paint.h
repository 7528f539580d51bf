// Quit-after-first-paint hook of the benchmark builds: the moment a top-level window has
// painted its first frame is written to standard output, then the process ends.
#pragma once

// Installs the hook on the QApplication; call once it exists. Only a window with that title
// counts, so that an error box shown instead of the dialog is never taken for it.
void QuitAfterFirstPaint(const char *windowTitle);
