// The display driver list (ComboBox1) and the video mode list (ComboBox4).
#pragma once

#include "platform/directx/ddraw.h"

#include <cstdint>

extern int32_t DisplayDriverCount; // drivers added in the start-up pass; the next one's index
extern bool DisplayDriverFound;    // an added driver matched the saved name
extern bool RestoreSavedMode;      // while set, the saved video mode is preselected
// Back to program start: no driver counted or found, the saved mode to be restored.
void ResetDisplayLists();

// Driver enumeration callbacks. AddDisplayDriver lists a driver that passes the 16-bit probe;
// FillModeList rebuilds the video modes of the driver selected in ComboBox1.
BOOL CALLBACK AddDisplayDriver(GUID *lpGUID, LPSTR lpDriverDescription, LPSTR lpDriverName,
                               LPVOID lpContext);
BOOL CALLBACK FillModeList(GUID *lpGUID, LPSTR lpDriverDescription, LPSTR lpDriverName,
                           LPVOID lpContext);
