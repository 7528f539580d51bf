// One copy at a time: a second start brings the first copy's dialog to the front instead of
// opening another, whose display tests would take the screen through the first one's.
// Windows (and Wine): winapi/win32/one_copy.cpp; elsewhere: winapi/qt/one_copy.cpp.
#pragma once

// Call it first, before anything else. True when another copy of the program runs and does not
// end within two seconds: its dialog, the top-level window with the caption `caption`, is
// brought to the front (restored when minimised) if it is shown, and left alone while it is
// hidden (the first copy's start-up tests); the caller then ends with status 0. False when this
// is the one copy: it stays so until the process ends, however it ends.
//
// Windows: one copy per session (under Wine, per prefix), held by a named mutex; the first
// copy's dialog is found by its caption.
//
// Elsewhere: one copy per user and X display, held by a lock on a file in the user's private
// folder (platform/unix/seal.h). The first copy's dialog window carries a mark sealed with the
// user's key from the moment its X window exists, and a second copy takes only a window with a
// valid mark for it, never one found by its title: what another X client plants is ignored.
// Without a private folder, or without an X display, there is no one-copy rule.
bool AnotherCopyRuns(const char *caption);
