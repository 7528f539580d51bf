// The program entry shared by the product and the simulated-hardware build.
#pragma once

// Initialises the application, creates the dialog and runs it; returns 0.
int SetupMain();
