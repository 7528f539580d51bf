// The contract test's window system on Win32: keys as the dialog's message loop routes them,
// accessibility through MSAA as a screen reader asks (AccessibleObjectFromWindow).
#include "tests/forms/native.h"

#include "platform/vcl/win32/native.h"

#include "tests/windows/msaa.h"

#include <string>

namespace native {
namespace {

// The messages waiting for this thread, through the dialog manager as TApplication::Run does.
void Pump(HWND form) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd && GetAncestor(msg.hwnd, GA_ROOT) == form && IsDialogMessageW(form, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

bool ShowActive(TForm *form) {
    const HWND window = vcl::Handle(form);
    form->Show();
    SetForegroundWindow(window);
    for (int i = 0; i < 200 && GetActiveWindow() != window; ++i) {
        Pump(window);
        Sleep(10);
    }
    Pump(window);
    return GetActiveWindow() == window;
}

void Press(TForm *form, Key key) {
    static const WPARAM keys[] = {VK_TAB, VK_RETURN, VK_ESCAPE, VK_DOWN};
    const HWND window = vcl::Handle(form);
    const HWND focus = GetFocus();
    if (!focus)
        return;
    const WPARAM vk = keys[static_cast<int>(key)];
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    PostMessageW(focus, WM_KEYDOWN, vk, 1 | (LPARAM(scan) << 16));
    PostMessageW(focus, WM_KEYUP, vk, 1 | (LPARAM(scan) << 16) | (LPARAM(3) << 30));
    Pump(window);
}

void Focus(TControl *control) {
    SetFocus(vcl::Handle(control));
}

bool HasFocus(const TControl *control) {
    return vcl::Handle(control) && GetFocus() == vcl::Handle(control);
}

Rect Place(const TControl *control) {
    const HWND child = vcl::Handle(control);
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int ItemHeight(TComboBox *list) {
    return static_cast<int>(SendMessageW(vcl::Handle(list), CB_GETITEMHEIGHT, 0, 0));
}

bool Visible(const TForm *form) {
    return IsWindowVisible(vcl::Handle(form));
}

Spoken Read(TComboBox *list) {
    HRESULT got = S_OK;
    IAccessible *a = msaa::ClientObject(vcl::Handle(list), &got);
    if (!a)
        return {"no object: " + std::to_string(got), "", "", ""};
    Spoken s{msaa::Role(a), msaa::Text(a, &IAccessible::get_accName),
             msaa::Text(a, &IAccessible::get_accDescription),
             msaa::Text(a, &IAccessible::get_accValue)};
    // The help is the description again, where a screen reader asks for help.
    const std::string help = msaa::Text(a, &IAccessible::get_accHelp);
    if (help != s.description)
        s.description += " / help: " + help;
    a->Release();
    return s;
}

} // namespace native
