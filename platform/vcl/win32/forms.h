// The form framework the dialog is written against: application object, form and the
// standard controls, with the list behaviour the program relies on. Native Win32 controls.
#pragma once

#include "platform/vcl/application.h"

#include <windows.h>

#include <memory>
#include <vector>

class TForm;

// Base of the visual controls, placed on a form in client coordinates. Windowed controls are
// child windows; graphic controls have no window and are drawn by the form.
class TControl : public TObject {
  public:
    ~TControl() override;
    // The child window; none for a graphic control.
    HWND Handle() const { return handle_; }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // Shown when the mouse pointer rests on the control.
    void SetHint(const AnsiString &hint);

  protected:
    // windowClass null: a graphic control.
    TControl(TForm *owner, const wchar_t *windowClass, DWORD style, const AnsiString &caption,
             int left, int top, int width, int height);
    int Scaled(int value) const;
    TForm *owner_;
    HWND handle_ = nullptr;
    RECT bounds_; // in the form's client area, scaled

  private:
    friend class TForm;
    // A WM_COMMAND notification from the child window.
    virtual void Command(unsigned) {}
    // Graphic controls draw themselves on the form.
    virtual void Paint(HDC) {}
    int tabOrder_ = -1;
    bool enabled_ = true; // graphic controls only
};

// The entries of a list. Each entry keeps its exact bytes.
class TStrings {
  public:
    explicit TStrings(HWND box) : box_(box) {}
    // Appends without sorting and without changing the selection.
    int Add(const AnsiString &text);
    // Removes every entry; no selection remains.
    void Clear();
    // The entry's bytes; empty for an index that names no entry, -1 included.
    AnsiString Strings(int index) const;
    int Count() const { return static_cast<int>(entries_.size()); }

  private:
    HWND box_;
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
    // The panel beside the list labels it for assistive technology.
    void SetLabel(TPanel *panel);
    TNotifyEvent OnChange;

  private:
    void Command(unsigned code) override;
    TStrings items_;
    TPanel *label_ = nullptr;
};

// A lowered panel showing its caption centred.
class TPanel : public TControl {
  public:
    TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
};

// A lowered box: a groove when two pixels high, a one-pixel frame otherwise.
class TBevel : public TControl {
  public:
    TBevel(TForm *owner, int left, int top, int width, int height);

  private:
    void Paint(HDC dc) override;
    bool groove_;
};

// A picture drawn at its natural size from the given image. The bitmap resource is named
// after the file, without directory and extension, in upper case.
class TImage : public TControl {
  public:
    TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource);
    ~TImage() override;

  private:
    void Paint(HDC dc) override;
    HBITMAP bitmap_ = nullptr;
};

// A push button with a mnemonic ("&Fertig": Alt+F). Enter and Space press it while it has
// the focus; it is never a default or cancel button of its window.
class TBitBtn : public TControl {
  public:
    TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption);
    TNotifyEvent OnClick;

  private:
    void Command(unsigned code) override;
};

// A fixed-size dialog window. Its hidden window exists from construction on; derived forms
// build their controls in their constructor and then call Loaded(), which applies the tab
// order and runs OnCreate (the old create order: inside construction, before it is shown).
class TForm : public TObject {
  public:
    ~TForm() override;
    HWND Handle() const { return handle_; }
    AnsiString Caption() const { return caption_; }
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
    friend class TApplication;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void AddControl(TControl *control) { controls_.emplace_back(control); }
    int Scale(int value) const { return MulDiv(value, scaleNumerator_, scaleDenominator_); }
    void FocusControl();
    void PrintChildren(HDC dc);
    void KeepFrame(const RECT &outer);
    static LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR form);
    HWND handle_ = nullptr;
    bool printsChildren_ = false; // see Loaded()
    HFONT font_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND focus_ = nullptr; // the focused control while the window is inactive
    int scaleNumerator_ = 1, scaleDenominator_ = 1;
    RECT placement_{}; // the outer rectangle as designed
    AnsiString caption_;
    std::vector<std::unique_ptr<TControl>> controls_;
};

class TApplication : public TCustomApplication {
  public:
    void Initialize();
    // Shows the main form and processes messages until the application terminates.
    void Run();
    void Terminate();
};

extern TApplication *Application;
