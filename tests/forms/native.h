// What the form framework's contract test asks of the window system: the player's keys, the
// focus, what is on screen, and what a screen reader reads. One implementation per window system.
#pragma once

#include "platform/vcl/forms.h"

#include <string>

namespace native {

enum class Key { Tab, Enter, Escape, Down };

// Shows the form and waits until it is the active window.
bool ShowActive(TForm *form);
// Presses a key on the control that has the focus, as the player does.
void Press(TForm *form, Key key);
void Focus(TControl *control);
bool HasFocus(const TControl *control);
// The control's rectangle in the form's client area, in pixels; for a list, closed.
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect &) const = default;
};
Rect Place(const TControl *control);
// The height of one entry of the list's drop-down, in pixels (Win32 only).
int ItemHeight(TComboBox *list);
bool Visible(const TForm *form);

// What a screen reader gets for a list: role, name, description, value (UTF-8).
struct Spoken {
    std::string role, name, description, value;
};
Spoken Read(TComboBox *list);

} // namespace native
