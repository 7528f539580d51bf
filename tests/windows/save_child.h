// What save_child.exe saves, and what the tests put there before: the old text is the longer,
// so that new bytes over an old tail would show.
#pragma once

#include "settings/settings.h"

namespace testsupport {

inline AnsiString OldSettingsText() {
    return SettingsText("Riva TNT2 Ultra (old driver with a long name)", "640x480x32",
                        "SB Audigy Audio [DC00] (an old device with a long name)", 0, 0);
}

inline AnsiString NewSettingsText() {
    return SettingsText("DirectDraw HAL", "640x480x16",
                        "Lautsprecher K\xFC"
                        "che [B2]",
                        1, 1);
}

} // namespace testsupport
