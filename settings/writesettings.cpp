// Takes the player's choices from the dialog and saves them to kvn.ini.
#include "app/setupform.h"
#include "settings/settings.h"

AnsiString ChosenSettingsText() {
    // A disabled sound quality list is the dialog's record that sound is off.
    const AnsiString sound = Form1->ComboBox3->Enabled()
                                 ? Form1->ComboBox2->Items().Strings(Form1->ComboBox2->ItemIndex())
                                 : AnsiString("No sound");
    return SettingsText(Form1->ComboBox1->Items().Strings(Form1->ComboBox1->ItemIndex()),
                        Form1->ComboBox4->Items().Strings(Form1->ComboBox4->ItemIndex()), sound,
                        Form1->ComboBox3->ItemIndex(), Form1->ComboBox5->ItemIndex());
}

TSaveResult WriteSettings() {
    return SaveSettingsFile(SettingsFileName, ChosenSettingsText());
}
