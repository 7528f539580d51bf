// The set-up dialog: its controls and event handlers.
#pragma once

#include "app/caption.h"

#include "platform/vcl/forms.h"
#include "settings/settings.h"

class TForm1 : public TForm {
  public:
    TComboBox *ComboBox1; // 3D display drivers
    TComboBox *ComboBox2; // sound devices
    TComboBox *ComboBox3; // sound quality (sampling rate)
    TPanel *Panel1;
    TPanel *Panel2;
    TPanel *Panel3;
    TBitBtn *BitBtn1; // "&Fertig"
    TBitBtn *Cancel;  // "&Abbrechen"
    TBevel *Bevel1;
    TImage *Image1;
    TBevel *Bevel2;
    TPanel *Panel4;
    TComboBox *ComboBox4; // video modes
    TPanel *Panel5;
    TComboBox *ComboBox5; // video sequence quality

    void FormCreate(TObject *Sender);
    void BitBtn1Click(TObject *Sender);
    void CancelClick(TObject *Sender);
    void ComboBox1Change(TObject *Sender);
    void ComboBox2Change(TObject *Sender);

    TForm1();
};

// The one dialog; refers to it from before its construction begins.
extern TForm1 *Form1;

// What a failed save says: the file's full name, why, and what is on disk now.
AnsiString SaveFailureText(const TSaveResult &saved);
