// The display mode comes back however the program ends. Windows itself gives a mode changed
// through DirectDraw back when the process that changed it ends; Wine does not, so under Wine a
// second process of ours waits for the program's end and then puts the desktop's mode back.
#pragma once

// True when this process was started as the guard; it then waits and returns the exit status.
bool IsDisplayModeGuard(int argc, char **argv, int &exitStatus);

// Under Wine, starts the guard for this process; elsewhere does nothing. Call it before the
// first mode switch. Failing to start it changes nothing else.
void StartDisplayModeGuard();
