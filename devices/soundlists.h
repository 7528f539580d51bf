// The sound device list (ComboBox2) and the sound quality list (ComboBox3).
#pragma once

#include "platform/directx/dsound.h"

#include <cstdint>

extern int32_t SoundDeviceCount; // device entries added so far; the next one's index
extern bool SoundDeviceFound;    // an added device matched the saved name
// Back to program start: no device counted or found.
void ResetSoundLists();

// The no-sound entry of the sound device list.
inline constexpr const char *NoSoundEntry = "Kein sound";

// Sound enumeration callback: lists every device but the primary sound driver.
BOOL CALLBACK AddSoundDevice(GUID *guid, LPCSTR description, LPCSTR module, LPVOID context);

// The sound quality list is enabled exactly while a real sound device is chosen.
void UpdateSoundQuality();
