// The display mode comes back however the program ends. Windows itself gives a mode changed
// through DirectDraw back when the process that changed it ends; Wine does not, so under Wine a
// second process of ours waits for the program's end and then puts the desktop's mode back.
#pragma once

// True when this process was started as the guard; it then waits and returns the exit status.
bool IsDisplayModeGuard(int argc, char **argv, int &exitStatus);

// Under Wine: starts the guard for this process, and another should it end before the program
// does. Elsewhere does nothing. Call it before the
// first mode switch, on the thread that makes the switches. Failing to start the guard changes
// nothing else.
void StartDisplayModeGuard();

// Display tests begin: until DisplayTestsEnd, a mode of this program's may be in force, and
// the guard puts the desktop back should the program end. Waits (a few seconds at most) for a
// guard that is being replaced. TestDisplayDrivers calls both around the enumeration;
// around each driver's callback it also puts the thread's windows back as they were, and under
// Wine keeps the ones that were hidden off the screen whenever it shows the desktop's modes.
void DisplayTestsBegin();
// The tests are over: from now on the guard resets the display only if it is not at the
// desktop's mode.
void DisplayTestsEnd();

// What the last StartDisplayModeGuard did, for the device report: empty when the guard runs
// (or is not needed), otherwise why it could not be started.
const char *DisplayModeGuardProblem();

// For the dialog, which shows no message box of its own: once the first start of the guard has
// been tried (by the guard's keeper thread, so that the start-up does not wait for it), one line
// on stderr and to the debugger output saying why it could not be started, should it not.
void SayDisplayModeGuardProblem();
