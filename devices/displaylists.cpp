// Fills the display driver and video mode lists from the driver enumeration, probing each
// driver for the game's 3D mode.
#include "devices/displaylists.h"

#include "app/setupform.h"
#include "devices/probe.h"
#include "settings/settings.h"

// Turns two uses of the driver enumeration into the contents of two combo boxes. AddDisplayDriver
// opens a driver, probes it and appends it if it passes, carrying the count and the found flag
// from one callback to the next; FillModeList acts just on the entry selected in ComboBox1 and
// probes it at both colour depths. Both work through the shared DirectDrawObject slot, one driver
// at a time, and empty it again after probing.
int32_t DisplayDriverCount = 0;
bool DisplayDriverFound = false;
bool RestoreSavedMode = true;

void ResetDisplayLists() {
    DisplayDriverCount = 0;
    DisplayDriverFound = false;
    RestoreSavedMode = true;
}

namespace {
constexpr const char *kMode16 = "640x480x16";
constexpr const char *kMode32 = "640x480x32";

bool SavedModeIs(const char *description, int32_t depth) {
    return RestoreSavedMode && SavedSettings.ModeWidth == 640 && SavedSettings.ModeDepth == depth &&
           SavedSettings.DisplayDriverName == description;
}
} // namespace

BOOL CALLBACK AddDisplayDriver(GUID *lpGUID, LPSTR lpDriverDescription, LPSTR, LPVOID) {
    DirectDrawCreate(lpGUID, &DisplayObjects.DirectDrawObject, nullptr);
    if (!DisplayObjects.DirectDrawObject)
        return DDENUMRET_OK;

    TComboBox *drivers = Form1->ComboBox1;
    if (ProbeMode3D(640, 480, 16) == 1) {
        drivers->Items().Add(lpDriverDescription);
        // The count covers listed drivers, not enumerated ones, so here it is the index of the
        // entry just added. If the second of three drivers fails the probe, the third is compared
        // at index 1.
        if (SavedSettings.DisplayDriverName == drivers->Items().Strings(DisplayDriverCount)) {
            drivers->SetItemIndex(DisplayDriverCount);
            DisplayDriverFound = true;
        }
        ++DisplayDriverCount;
    } else {
        ReleaseSlot(DisplayObjects.DirectDrawObject);
    }
    if (!DisplayDriverFound)
        drivers->SetItemIndex(0);
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    return DDENUMRET_OK;
}

BOOL CALLBACK FillModeList(GUID *lpGUID, LPSTR lpDriverDescription, LPSTR, LPVOID) {
    TComboBox *drivers = Form1->ComboBox1;
    TComboBox *modes = Form1->ComboBox4;
    if (drivers->Items().Strings(drivers->ItemIndex()) != lpDriverDescription)
        return DDENUMRET_OK;

    // Cleared after the name check, so callbacks for the other drivers leave the list alone.
    modes->Items().Clear();
    DirectDrawCreate(lpGUID, &DisplayObjects.DirectDrawObject, nullptr);
    if (!DisplayObjects.DirectDrawObject)
        return DDENUMRET_OK;

    int32_t count = 0;
    int32_t chosen = -1;
    if (ProbeMode3D(640, 480, 16) == 1) {
        modes->Items().Add(kMode16);
        if (SavedModeIs(lpDriverDescription, 16))
            chosen = count;
        ++count;
    }
    if (ProbeMode3D(640, 480, 32) == 1) {
        modes->Items().Add(kMode32);
        if (SavedModeIs(lpDriverDescription, 32))
            chosen = count;
        ++count;
    }
    ReleaseSlot(DisplayObjects.DirectDrawObject);
    // Without a saved match the first mode that passed is selected.
    modes->SetItemIndex(chosen == -1 ? 0 : chosen);
    return DDENUMRET_OK;
}
