// What a screen reader reads from a control on Windows: the system's own object, with the role
// of the control and, for a list, named and described by the panel beside it.
#pragma once

#include <windows.h>

#include <string>

struct IAccessible;

namespace vcl {

// The accessible object of one control's client area. It wraps the system's standard object and
// answers only the role (a combo box or a push button, which Wine's standard object calls
// "client"), and for a list the name (the panel's caption), the description and help (the
// panel's hint) and the value (the selected entry); everything else is the system's.
class ControlAccessible {
  public:
    // role: ROLE_SYSTEM_COMBOBOX or ROLE_SYSTEM_PUSHBUTTON.
    ControlAccessible(HWND control, long role);
    ~ControlAccessible();
    ControlAccessible(const ControlAccessible &) = delete;
    ControlAccessible &operator=(const ControlAccessible &) = delete;
    // A list's label: the name and the description (none set: the system's).
    void SetTexts(std::wstring name, std::wstring description);
    // The answer to WM_GETOBJECT for OBJID_CLIENT; 0 when the object cannot be made.
    LRESULT Answer(WPARAM wParam);

  private:
    class Object;
    HWND control_;
    long role_;
    bool labelled_ = false;
    std::wstring name_, description_;
    Object *object_ = nullptr; // made at the first question, one reference held here
};

} // namespace vcl
