// What a window system gives the form framework: small peers that show a control and report
// the user's actions. The rules (bytes of entries, selection, tab order, scaling) are in
// forms.cpp; a peer only does what its window system does. Bounds are in screen pixels.
#pragma once

#include "platform/vcl/application.h"

#include <functional>
#include <memory>
#include <vector>

class TForm;

namespace vcl {

struct Bounds {
    int left, top, width, height;
};

class ControlPeer {
  public:
    virtual ~ControlPeer() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetHint(const AnsiString &hint) = 0;
    // Whether the keyboard's Tab can give it the focus.
    virtual bool TabStop() const = 0;
};

class ComboPeer : public ControlPeer {
  public:
    // Shows the bytes as the window system shows text; the caller keeps the bytes.
    virtual void Append(const AnsiString &text) = 0;
    virtual void Clear() = 0;
    // -1 leaves no selection. Never reports a pick.
    virtual void Select(int index) = 0;
    virtual int Selected() const = 0;
    // The panel that names the list for assistive technology, with its caption and hint.
    virtual void SetLabel(ControlPeer *panel, const AnsiString &caption,
                          const AnsiString &hint) = 0;
    // Called after the user has picked an entry with the mouse or the keyboard.
    std::function<void()> Picked;
};

class ButtonPeer : public ControlPeer {
  public:
    std::function<void()> Clicked;
};

class FormPeer {
  public:
    virtual ~FormPeer() = default;
    // The height of a line of the dialog's font (13 at 96 pixels per inch), and the screen's
    // resolution: the form scales its layout when that is not 96.
    virtual int TextHeight() const = 0;
    virtual int PixelsPerInch() const = 0;
    virtual void SetCaption(const AnsiString &caption) = 0;
    virtual void SetPlacement(int left, int top, int clientWidth, int clientHeight) = 0;
    virtual std::unique_ptr<ComboPeer> NewComboBox(Bounds bounds, int itemHeight) = 0;
    virtual std::unique_ptr<ControlPeer> NewPanel(Bounds bounds, const AnsiString &caption) = 0;
    virtual std::unique_ptr<ControlPeer> NewBevel(Bounds bounds) = 0;
    // The picture at its natural size, in the corner of its bounds.
    virtual std::unique_ptr<ControlPeer> NewImage(Bounds bounds, const AnsiString &resource) = 0;
    virtual std::unique_ptr<ButtonPeer> NewButton(Bounds bounds, const AnsiString &caption) = 0;
    // Before OnCreate: the controls in tab order (those without one after, as created).
    virtual void Loading(const std::vector<ControlPeer *> &tabOrder) = 0;
    // After OnCreate.
    virtual void Loaded() = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
};

// The window system's form peer for a new form.
std::unique_ptr<FormPeer> NewFormPeer(TForm *form);

} // namespace vcl
