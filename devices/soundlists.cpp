// Fills the sound device list and keeps the sound quality list's enabled state right.
#include "devices/soundlists.h"

#include "app/setupform.h"
#include "settings/settings.h"

int32_t SoundDeviceCount = 0;
bool SoundDeviceFound = false;

void ResetSoundLists() {
    SoundDeviceCount = 0;
    SoundDeviceFound = false;
}

BOOL CALLBACK AddSoundDevice(GUID *guid, LPCSTR description, LPCSTR, LPVOID) {
    if (!guid)
        return TRUE; // the primary sound driver is not listed

    TComboBox *devices = Form1->ComboBox2;
    devices->Items().Add(OneLineName(description));
    if (devices->Items().Strings(SoundDeviceCount) == SavedSettings.SoundDriverName) {
        devices->SetItemIndex(SoundDeviceCount);
        SoundDeviceFound = true;
    }
    ++SoundDeviceCount;
    if (!SoundDeviceFound)
        devices->SetItemIndex(0);
    return TRUE;
}

void UpdateSoundQuality() {
    TComboBox *devices = Form1->ComboBox2;
    Form1->ComboBox3->SetEnabled(devices->Items().Strings(devices->ItemIndex()) != NoSoundEntry);
}
