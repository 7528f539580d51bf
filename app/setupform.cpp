// The dialog's definition and its two button handlers.
#include "app/setupform.h"

#include "settings/settings.h"

#include <cstdlib>
#ifdef _WIN32
#include <direct.h>
#define getcwd _getcwd
constexpr const char *kPathSeparator = "\\";
#else
#include <unistd.h>
constexpr const char *kPathSeparator = "/";
#endif

// Null until the dialog is created; DiscoverDevices reaches the controls through this pointer.
TForm1 *Form1 = nullptr;

// Builds the dialog at fixed pixel positions: each row has its panel at x 8, 129 wide, and its
// list at x 144, with row tops 32 apart from 168 to 296. FormCreate is attached last, when the
// lists it selects from exist.
TForm1::TForm1() {
    SetCaption(SetupCaption);
    SetPlacement(198, 121, 434, 326);

    // Creation order is drawing order: the frame is drawn over the banner's outer pixels.
    Bevel1 = new TBevel(this, 0, 160, 433, 2);
    Image1 = new TImage(this, 8, 8, 417, 145, ":/assets/banner.bmp");
    Bevel2 = new TBevel(this, 8, 8, 417, 145);

    ComboBox1 = new TComboBox(this, 144, 168, 281, 21);
    ComboBox1->SetTabOrder(0);
    ComboBox1->OnChange = [this](TObject *s) { ComboBox1Change(s); };
    ComboBox2 = new TComboBox(this, 144, 232, 281, 21);
    ComboBox2->SetTabOrder(1);
    ComboBox2->OnChange = [this](TObject *s) { ComboBox2Change(s); };
    ComboBox3 = new TComboBox(this, 144, 264, 137, 21);
    ComboBox3->SetTabOrder(2);
    // The order matters to FormCreate, which selects by index: 0 for 44100, 1 for 22050 and 2 for
    // 11025.
    ComboBox3->Items().Add("Hoch     (44 kHz)");
    ComboBox3->Items().Add("Mittel     (22 kHz)");
    ComboBox3->Items().Add("Niedrig  (11 kHz)");

    Panel1 = new TPanel(this, 8, 168, 129, 25, "3D-Grafikkarten");
    Panel1->SetHint("Select your 3D video device");
    Panel1->SetTabOrder(3);
    Panel2 = new TPanel(this, 8, 232, 129, 25, "Soundkarten");
    Panel2->SetHint("Select your sound device");
    Panel2->SetTabOrder(4);
    // The escapes are the UTF-8 bytes of an a umlaut; the t after them is no hex digit, so the
    // second escape ends there.
    Panel3 = new TPanel(this, 8, 264, 129, 25, "Sound-Qualit\xC3\xA4t");
    Panel3->SetHint("Select sampling rate. Higher is slower");
    Panel3->SetTabOrder(5);

    BitBtn1 = new TBitBtn(this, 288, 296, 65, 25, "&Fertig");
    BitBtn1->SetTabOrder(6);
    BitBtn1->OnClick = [this](TObject *s) { BitBtn1Click(s); };
    Cancel = new TBitBtn(this, 360, 296, 67, 25, "&Abbrechen");
    Cancel->SetTabOrder(7);
    Cancel->OnClick = [this](TObject *s) { CancelClick(s); };

    // These rows come after the buttons in tab order, 8 to 11 following Cancel's 7, although they
    // sit level with or above them.
    Panel4 = new TPanel(this, 8, 200, 129, 25, "Grafikmodus");
    Panel4->SetTabOrder(8);
    ComboBox4 = new TComboBox(this, 144, 200, 281, 21);
    ComboBox4->SetTabOrder(9);
    Panel5 = new TPanel(this, 8, 296, 129, 25, "Qualit\xC3\xA4t der Videoseq.");
    Panel5->SetTabOrder(10);
    ComboBox5 = new TComboBox(this, 144, 296, 137, 21);
    ComboBox5->SetTabOrder(11);
    ComboBox5->Items().Add("Hoch     (640 x 400)");
    ComboBox5->Items().Add("Niedrig   (320 x 200)");

    // For screen readers each list is labelled by the panel beside it, and described by its hint.
    ComboBox1->SetLabel(Panel1);
    ComboBox4->SetLabel(Panel4);
    ComboBox2->SetLabel(Panel2);
    ComboBox3->SetLabel(Panel3);
    ComboBox5->SetLabel(Panel5);

    OnCreate = [this](TObject *s) { FormCreate(s); };
    Loaded();
}

AnsiString SaveFailureText(const TSaveResult &saved) {
    // Say why and what is on disk now, so that the player can fix the cause and try again.
    char cwd[4096];
    // getcwd fails when the path and its terminator exceed the buffer or the folder is gone; the
    // message then names the file relative to ".".
    const AnsiString folder = getcwd(cwd, sizeof cwd) ? AnsiString(cwd) : AnsiString(".");
    const char *left = "";
    switch (saved.left) {
    case TSaveResult::Left::Previous:
        left = "The previous settings are unchanged.";
        break;
    case TSaveResult::Left::Nothing:
        left = "There is no settings file there.";
        break;
    case TSaveResult::Left::Untouched:
        left = "Nothing there was changed.";
        break;
    case TSaveResult::Left::Damaged:
        left = "The settings file may now be incomplete: save again once the cause is fixed.";
        break;
    }
    // The reason is expected without a full stop, since one is added here.
    return "The settings could not be saved to\n" + folder + kPathSeparator + SettingsFileName +
           "\n\n" + saved.reason + ".\n\n" + left;
}

// A failed save leaves the dialog open, so the button can be pressed again. Success ends the
// process here, and control does not return to SetupMain.
void TForm1::BitBtn1Click(TObject *) {
    const TSaveResult saved = WriteSettings();
    if (!saved.ok) {
        ShowErrorBox(SetupCaption, SaveFailureText(saved));
        return;
    }
    std::exit(0);
}

// Leaves without calling WriteSettings, yet with the same exit status 0 as a successful save.
void TForm1::CancelClick(TObject *) {
    std::exit(0);
}
