// The sound device list (ComboBox2) and the sound quality list (ComboBox3).
#pragma once

#include "platform/directx/dsound.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern int32_t SoundDeviceCount; // device entries added so far; the next one's index
extern bool SoundDeviceFound;    // an added device matched the saved name
// Back to program start: no device counted or found.
void ResetSoundLists();

// The no-sound entry of the sound device list.
inline constexpr const char *NoSoundEntry = "Kein sound";

// A device description as the list and kvn.ini hold it: a control character (a line break above
// all, which would split its line of kvn.ini) becomes a blank; every other byte is kept.
inline std::string OneLineName(const char *description) {
    std::string name = description ? description : "";
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
    return name;
}

// Sound enumeration callback: lists every device but the primary sound driver, each by its
// OneLineName.
BOOL CALLBACK AddSoundDevice(GUID *guid, LPCSTR description, LPCSTR module, LPVOID context);

// The sound quality list is enabled exactly while a real sound device is chosen.
void UpdateSoundQuality();
