// The form framework the dialog is written against: application object, form and the
// standard controls, with the list behaviour the program relies on. Implemented on Qt 6 Widgets.
#pragma once

#include "platform/vcl/application.h"

#include <memory>
#include <vector>

class QWidget;
class QComboBox;
class QApplication;

class TForm;

// Base of the visual controls: a widget placed on a form in client coordinates.
class TControl : public TObject {
  public:
    ~TControl() override;
    QWidget *Widget() const { return widget_; }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // Shown when the mouse pointer rests on the control.
    void SetHint(const AnsiString &hint);

  protected:
    TControl(TForm *owner, QWidget *widget, int left, int top, int width, int height);
    QWidget *widget_;

  private:
    int tabOrder_ = -1;
};

// The entries of a list. Each entry keeps its exact bytes; the display shows them as UTF-8.
class TStrings {
  public:
    explicit TStrings(QComboBox *box) : box_(box) {}
    // Appends without sorting and without changing the selection.
    int Add(const AnsiString &text);
    // Removes every entry; no selection remains.
    void Clear();
    // The entry's bytes; empty for an index that names no entry, -1 included.
    AnsiString Strings(int index) const;
    int Count() const;

  private:
    QComboBox *box_;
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
    // list with the panel's caption and describes it with the panel's hint.
    void SetLabel(TPanel *panel);
    TNotifyEvent OnChange;

  private:
    // Keeps the selection of the (hidden) drop-down in step with the selected entry, where
    // assistive technology reads it.
    void MirrorSelection();
    QComboBox *box_;
    TStrings items_;
};

// A raised or lowered panel showing its caption centred.
class TPanel : public TControl {
  public:
    TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
};

// A lowered box: a groove when two pixels high, a one-pixel frame otherwise.
class TBevel : public TControl {
  public:
    TBevel(TForm *owner, int left, int top, int width, int height);
};

// A picture drawn at its natural size from the given image resource.
class TImage : public TControl {
  public:
    TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource);
};

// A push button with a mnemonic ("&Fertig": Alt+F). Enter and Space press it while it has
// the focus; it is never a default or cancel button of its window.
class TBitBtn : public TControl {
  public:
    TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
    TNotifyEvent OnClick;
};

// A fixed-size dialog window. Derived forms build their controls in their constructor and
// then call Loaded(), which creates the hidden, titled native window, applies the tab order
// and runs OnCreate (the old create order: inside construction, before the form is shown).
class TForm : public TObject {
  public:
    ~TForm() override;
    QWidget *Widget() const { return widget_; }
    AnsiString Caption() const;
    void Show();
    void Close();
    TNotifyEvent OnCreate;

  protected:
    TForm();
    void SetCaption(const AnsiString &caption);
    // Outer top-left corner on the screen and size of the client area, in design pixels.
    void SetPlacement(int left, int top, int clientWidth, int clientHeight);
    void Loaded();

  private:
    friend class TControl;
    void AddControl(TControl *control) { controls_.emplace_back(control); }
    QWidget *widget_;
    std::vector<std::unique_ptr<TControl>> controls_;
};

class TApplication : public TCustomApplication {
  public:
    void Initialize();
    // Shows the main form and processes messages until the application terminates.
    void Run();
    void Terminate();

  private:
    QApplication *qapp_ = nullptr;
};

extern TApplication *Application;
