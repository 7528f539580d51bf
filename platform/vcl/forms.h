// The form framework the dialog is written against: the application object, the form and the
// standard controls, with the list behaviour the program relies on. The rules live here and in
// forms.cpp, once for every window system; each window system gives small peers (peers.h).
#pragma once

#include "platform/vcl/application.h"

#include <memory>
#include <vector>

namespace vcl {
class ControlPeer;
class ComboPeer;
class FormPeer;
} // namespace vcl

class TForm;

// Base of the visual controls, placed on a form in client coordinates (design pixels).
class TControl : public TObject {
  public:
    ~TControl() override;
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // Shown when the mouse pointer rests on the control.
    AnsiString Hint() const { return hint_; }
    void SetHint(const AnsiString &hint);
    // The window system's side of the control (see the window system's native.h).
    vcl::ControlPeer *Peer() const { return peer_.get(); }

  protected:
    explicit TControl(TForm *owner, std::unique_ptr<vcl::ControlPeer> peer);
    TForm *owner_;

  private:
    std::unique_ptr<vcl::ControlPeer> peer_;
    int tabOrder_ = -1;
    AnsiString hint_;
};

// The entries of a list. Each entry keeps its exact bytes.
class TStrings {
  public:
    explicit TStrings(vcl::ComboPeer *box) : box_(box) {}
    // Appends without sorting and without changing the selection.
    int Add(const AnsiString &text);
    // Removes every entry; no selection remains.
    void Clear();
    // The entry's bytes; empty for an index that names no entry, -1 included.
    AnsiString Strings(int index) const;
    int Count() const { return static_cast<int>(entries_.size()); }

  private:
    vcl::ComboPeer *box_;
    std::vector<AnsiString> entries_;
};

class TPanel;

// A drop-down list that cannot be typed into. OnChange is raised only when the user picks an
// entry with the mouse or the keyboard, never when the program selects one.
class TComboBox : public TControl {
  public:
    TComboBox(TForm *owner, int left, int top, int width, int height);
    TStrings &Items() { return items_; }
    const TStrings &Items() const { return items_; }
    // -1 when nothing is selected.
    int ItemIndex() const;
    // An index that names no entry leaves the list without selection.
    void SetItemIndex(int index);
    // The panel beside the list labels it for assistive technology: a screen reader names the
    // list with the panel's caption and describes it with the panel's hint (set the hint first).
    void SetLabel(TPanel *panel);
    TPanel *Label() const { return label_; }
    TNotifyEvent OnChange;

  private:
    vcl::ComboPeer *Box() const;
    TStrings items_;
    TPanel *label_ = nullptr;
};

// A lowered panel showing its caption centred.
class TPanel : public TControl {
  public:
    TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
    AnsiString Caption() const { return caption_; }

  private:
    AnsiString caption_;
};

// A lowered box: a groove when two pixels high, a one-pixel frame otherwise.
class TBevel : public TControl {
  public:
    TBevel(TForm *owner, int left, int top, int width, int height);
};

// A picture drawn at its natural size, from the image resource of the given file name.
class TImage : public TControl {
  public:
    TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource);
};

// A push button with a mnemonic ("&Fertig": Alt+F). Enter and Space press it while it has
// the focus; it is never a default or cancel button of its window.
class TBitBtn : public TControl {
  public:
    TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
    AnsiString Caption() const { return caption_; }
    TNotifyEvent OnClick;

  private:
    AnsiString caption_;
};

// A fixed-size dialog window. Its hidden window exists from construction on; derived forms
// build their controls in their constructor and then call Loaded(), which applies the tab
// order and runs OnCreate (the old create order: inside construction, before it is shown).
class TForm : public TObject {
  public:
    ~TForm() override;
    AnsiString Caption() const { return caption_; }
    void Show();
    void Close();
    TNotifyEvent OnCreate;
    vcl::FormPeer *Peer() const { return peer_.get(); }
    // Design pixels to screen pixels: the layout is drawn for 96 pixels per inch and a text
    // height of 13; elsewhere it grows with the height of the scaled font.
    int Scale(int value) const;

  protected:
    TForm();
    void SetCaption(const AnsiString &caption);
    // Outer top-left corner on the screen (kept as given) and size of the client area.
    void SetPlacement(int left, int top, int clientWidth, int clientHeight);
    void Loaded();

  private:
    friend class TControl;
    std::unique_ptr<vcl::FormPeer> peer_;
    std::vector<std::unique_ptr<TControl>> controls_;
    AnsiString caption_;
    int scaleNumerator_ = 1, scaleDenominator_ = 1;
};

class TApplication : public TCustomApplication {
  public:
    void Initialize();
    // Shows the main form and processes messages until the application terminates.
    void Run();
    void Terminate();
};

extern TApplication *Application;
