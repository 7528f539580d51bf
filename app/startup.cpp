// The dialog's start-up sequence and its two change handlers.
#include "app/setupform.h"
#include "devices/displaylists.h"
#include "devices/probe.h"
#include "devices/soundlists.h"
#include "platform/directx/display_tests.h"
#include "platform/directx/dsound.h"
#include "settings/settings.h"

namespace {

// Fills every device list and preselects the saved choices.
void DiscoverDevices() {
    DisplayDriverCount = 0;
    SoundDeviceCount = 0;

    // The first pass hands the drivers to AddDisplayDriver, the second fills the mode list.
    // RestoreSavedMode is cleared only after both, so later refills from ComboBox1Change start
    // with it off.
    TestDisplayDrivers(AddDisplayDriver, nullptr);
    TestDisplayDrivers(FillModeList, nullptr);
    RestoreSavedMode = false;

    DirectSoundEnumerateA(AddSoundDevice, nullptr);
    Form1->ComboBox3->SetItemIndex(0);
    Form1->ComboBox2->Items().Add(NoSoundEntry);
    // No sound entry is selected after the enumeration. If no device was listed, index 0 is
    // NoSoundEntry; both sound lists are then locked.
    if (Form1->ComboBox2->ItemIndex() == -1) {
        Form1->ComboBox2->SetItemIndex(0);
        Form1->ComboBox2->SetEnabled(false);
        Form1->ComboBox3->SetEnabled(false);
    }
    if (Form1->ComboBox1->Items().Strings(Form1->ComboBox1->ItemIndex()).empty())
        Form1->ComboBox1->SetEnabled(false);
}

} // namespace

void TForm1::FormCreate(TObject *) {
    FindCooperativeWindow();
    ReadSettings();
    DiscoverDevices();

    // This must follow DiscoverDevices, which sets index 0: a saved 22050 moves it to 1, while a
    // rate matching none of the three keeps 44 kHz.
    if (SavedSettings.SamplingRate == 44100)
        ComboBox3->SetItemIndex(0);
    if (SavedSettings.SamplingRate == 22050)
        ComboBox3->SetItemIndex(1);
    if (SavedSettings.SamplingRate == 11025)
        ComboBox3->SetItemIndex(2);
    ComboBox5->SetItemIndex(0);
    UpdateSoundQuality();
}

void TForm1::ComboBox1Change(TObject *) {
    TestDisplayDrivers(FillModeList, nullptr);
}

void TForm1::ComboBox2Change(TObject *) {
    UpdateSoundQuality();
}
