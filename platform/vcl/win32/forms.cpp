// The form framework on native Win32 controls.
#include "forms.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

TApplication *Application = new TApplication;

namespace {

const wchar_t kFormClass[] = L"KorvaneSetupForm";
const wchar_t kPanelClass[] = L"KorvaneSetupPanel";
constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL
constexpr int kDropDownItems = 8;
constexpr int kItemHeight = 13;
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

ATOM formAtom = 0;
HWND firstFormWindow = nullptr; // owner of the error boxes

std::wstring OnScreen(const AnsiString &text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void FillBox(HDC dc, int left, int top, int right, int bottom, int color) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, GetSysColorBrush(color));
}

// The panel: a lowered one-pixel edge around its caption, centred in the dialog font.
void PaintPanel(HWND window, HDC dc) {
    RECT r;
    GetClientRect(window, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&r, -1, -1);
    const HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    std::wstring text = WindowText(window);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFONT:
        SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(window, GWLP_USERDATA);
    case WM_SETTEXT:
    case WM_ENABLE: {
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PaintPanel(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintPanel(window, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClasses(WNDPROC formProc) {
    if (formAtom)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hIcon = LoadIconW(instance, L"MAINICON"); // the task bar's; null when absent
    form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.style = CS_HREDRAW | CS_VREDRAW;
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = form.hCursor;
    panel.hbrBackground = form.hbrBackground;
    panel.lpszClassName = kPanelClass;
    formAtom = RegisterClassExW(&form);
    if (!formAtom || !RegisterClassExW(&panel))
        throw Exception("The window classes cannot be registered");
}

// A push button as the system draws it, for printing: Wine's buttons do not print themselves.
void PaintButtonLook(HWND button, HDC dc, int width, int height) {
    RECT r{0, 0, width, height};
    const auto state = static_cast<UINT>(SendMessageW(button, BM_GETSTATE, 0, 0));
    const bool pushed = state & BST_PUSHED;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    std::wstring text = WindowText(button);
    const HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(button);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT caption = r;
    if (pushed)
        OffsetRect(&caption, 1, 1);
    const auto ui = static_cast<UINT>(SendMessageW(button, WM_QUERYUISTATE, 0, 0));
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &caption,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE); // the mnemonic always underlined
    SelectObject(dc, oldFont);
    if (GetFocus() == button && !(ui & UISF_HIDEFOCUS)) {
        RECT focus = r;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool IsFormWindow(HWND window) {
    return window && static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) == formAtom;
}

} // namespace

void ShowErrorBox(const AnsiString &caption, const AnsiString &text) {
    MessageBoxA(firstFormWindow, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

// ---- TControl

TControl::TControl(TForm *owner, const wchar_t *windowClass, DWORD style, const AnsiString &caption,
                   int left, int top, int width, int height)
    : owner_(owner), bounds_{owner->Scale(left), owner->Scale(top), owner->Scale(left + width),
                             owner->Scale(top + height)} {
    if (windowClass) {
        const int id = kFirstControlId + static_cast<int>(owner->controls_.size());
        handle_ = CreateWindowExW(0, windowClass, OnScreen(caption).c_str(),
                                  WS_CHILD | WS_VISIBLE | style, bounds_.left, bounds_.top,
                                  bounds_.right - bounds_.left, bounds_.bottom - bounds_.top,
                                  owner->Handle(), reinterpret_cast<HMENU>(INT_PTR(id)),
                                  GetModuleHandleW(nullptr), nullptr);
        if (!handle_)
            throw Exception("A control's window cannot be created");
        SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(owner->font_), FALSE);
    }
    owner->AddControl(this);
}

TControl::~TControl() = default; // the window belongs to the form's window

int TControl::Scaled(int value) const {
    return owner_->Scale(value);
}

bool TControl::Enabled() const {
    return handle_ ? IsWindowEnabled(handle_) != FALSE : enabled_;
}

void TControl::SetEnabled(bool enabled) {
    if (handle_)
        EnableWindow(handle_, enabled);
    else
        enabled_ = enabled;
}

void TControl::SetHint(const AnsiString &hint) {
    HWND form = owner_->Handle();
    if (!owner_->tooltip_) {
        owner_->tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form,
                                           nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!owner_->tooltip_)
            return; // no hints, the dialog still works
    }
    std::wstring text = OnScreen(hint);
    // The older structure size: common controls 5 reject the newer one.
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = form;
    if (handle_) {
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(handle_);
    } else {
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(this);
        tool.rect = bounds_;
    }
    SendMessageW(owner_->tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText = text.data();
    SendMessageW(owner_->tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- TStrings

int TStrings::Add(const AnsiString &text) {
    entries_.reserve(entries_.size() + 1);
    // The bytes are in the system's code page, as the system enumerations gave them.
    const LRESULT index =
        SendMessageA(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR || index == CB_ERRSPACE)
        throw Exception("A list entry cannot be added");
    entries_.push_back(text);
    return static_cast<int>(index);
}

void TStrings::Clear() {
    SendMessageW(box_, CB_RESETCONTENT, 0, 0);
    entries_.clear();
}

AnsiString TStrings::Strings(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return entries_[static_cast<size_t>(index)];
}

// ---- TComboBox

TComboBox::TComboBox(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", left, top,
               width, height + kDropDownItems * kItemHeight + 2),
      items_(handle_) {
    if (Scaled(kItemHeight) == kItemHeight)
        SendMessageW(handle_, CB_SETITEMHEIGHT, 0, kItemHeight);
}

int TComboBox::ItemIndex() const {
    const LRESULT index = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TComboBox::SetItemIndex(int index) {
    if (index == ItemIndex())
        return;
    const bool names = index >= 0 && index < items_.Count();
    SendMessageW(handle_, CB_SETCURSEL, names ? static_cast<WPARAM>(index) : WPARAM(-1), 0);
}

// Kept for the panel's caption to name the list. Screen readers name a combo box after the
// static text before it; the panel is a window of its own class, so it does not take part.
void TComboBox::SetLabel(TPanel *panel) {
    label_ = panel;
}

void TComboBox::Command(unsigned code) {
    if (code == CBN_SELCHANGE) // sent for the user's picks only, never for CB_SETCURSEL
        DispatchEvent(OnChange, this);
}

// ---- TPanel, TBevel, TImage, TBitBtn

TPanel::TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, kPanelClass, 0, caption, left, top, width, height) {}

TBevel::TBevel(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, nullptr, 0, "", left, top, width, height), groove_(height == 2) {}

void TBevel::Paint(HDC dc) {
    const RECT &r = bounds_;
    if (groove_) {
        FillBox(dc, r.left, r.top, r.right, r.top + 1, COLOR_BTNSHADOW);
        FillBox(dc, r.left, r.top + 1, r.right, r.top + 2, COLOR_BTNHIGHLIGHT);
        return;
    }
    FillBox(dc, r.left, r.top, r.right, r.top + 1, COLOR_BTNSHADOW);
    FillBox(dc, r.left, r.top, r.left + 1, r.bottom, COLOR_BTNSHADOW);
    FillBox(dc, r.left, r.bottom - 1, r.right, r.bottom, COLOR_BTNHIGHLIGHT);
    FillBox(dc, r.right - 1, r.top, r.right, r.bottom, COLOR_BTNHIGHLIGHT);
}

TImage::TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource)
    : TControl(owner, nullptr, 0, "", left, top, width, height) {
    AnsiString name = resource.substr(resource.find_last_of("/\\:") + 1);
    const auto dot = name.rfind('.');
    if (dot != AnsiString::npos && dot > 0)
        name.resize(dot);
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    bitmap_ = static_cast<HBITMAP>(LoadImageA(GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP,
                                              0, 0, LR_CREATEDIBSECTION));
}

TImage::~TImage() {
    if (bitmap_)
        DeleteObject(bitmap_);
}

void TImage::Paint(HDC dc) {
    BITMAP bm;
    if (!bitmap_ || !GetObjectW(bitmap_, sizeof bm, &bm))
        return;
    const int width = bm.bmWidth, height = std::abs(bm.bmHeight);
    HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(memory, bitmap_);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, bounds_.left, bounds_.top, bounds_.right, bounds_.bottom);
    if (Scaled(width) == width && Scaled(height) == height) {
        BitBlt(dc, bounds_.left, bounds_.top, width, height, memory, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, bounds_.left, bounds_.top, Scaled(width), Scaled(height), memory, 0, 0,
                   width, height, SRCCOPY);
    }
    RestoreDC(dc, saved);
    SelectObject(memory, old);
    DeleteDC(memory);
}

TBitBtn::TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, caption, left, top, width, height) {}

void TBitBtn::Command(unsigned code) {
    if (code == BN_CLICKED)
        DispatchEvent(OnClick, this);
}

// ---- TForm

TForm::TForm() {
    RegisterClasses(WindowProc);
    // "MS Sans Serif" 8 pt: 11 pixels at 96 dpi. At another resolution the font grows with it
    // and the layout with the font's height.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    font_ = CreateFontW(dpi == 96 ? -11 : -MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    if (dpi != 96 && font_) {
        const HGDIOBJ old = SelectObject(screen, font_);
        TEXTMETRICW metrics;
        if (GetTextMetricsW(screen, &metrics) && metrics.tmHeight > 0) {
            scaleNumerator_ = metrics.tmHeight;
            scaleDenominator_ = 13;
        }
        SelectObject(screen, old);
    }
    ReleaseDC(nullptr, screen);

    handle_ = CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (!handle_) {
        if (font_)
            DeleteObject(font_);
        throw Exception("The dialog's window cannot be created");
    }
    if (!firstFormWindow)
        firstFormWindow = handle_;
}

TForm::~TForm() {
    if (Application)
        Application->FormDestroyed(this);
    if (handle_)
        DestroyWindow(handle_);
    controls_.clear();
    if (font_)
        DeleteObject(font_);
}

void TForm::SetCaption(const AnsiString &caption) {
    caption_ = caption;
    SetWindowTextW(handle_, OnScreen(caption).c_str());
}

// The corner is in screen pixels and stays; the client area grows with the font.
void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight) {
    RECT r{0, 0, Scale(clientWidth), Scale(clientHeight)};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    placement_ = {left, top, left + r.right - r.left, top + r.bottom - r.top};
    SetWindowPos(handle_, nullptr, left, top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Loaded() {
    // Tab moves through the children in z-order: put them in tab order.
    std::vector<TControl *> windowed;
    for (const auto &c : controls_)
        if (c->Handle())
            windowed.push_back(c.get());
    std::stable_sort(windowed.begin(), windowed.end(), [](TControl *a, TControl *b) {
        return a->TabOrder() >= 0 && (b->TabOrder() < 0 || a->TabOrder() < b->TabOrder());
    });
    HWND previous = HWND_TOP;
    for (TControl *c : windowed) {
        SetWindowPos(c->Handle(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = c->Handle();
    }
    // The focus rectangle and the mnemonics show from the start, not only once keys are used.
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);

    DispatchEvent(OnCreate, this);

    // Under Wine a window that a display driver has used for OpenGL gets an X window of its
    // own over its client area, into which the form's painting still reaches but its child
    // windows' painting does not: the controls would stay black. There the form draws its
    // controls itself, from their own printing, whenever one of them repaints.
    if (handle_ && UnderWine()) {
        printsChildren_ = true;
        for (const auto &c : controls_)
            if (c->Handle())
                SetWindowSubclass(c->Handle(), ChildProc, 1, reinterpret_cast<DWORD_PTR>(this));
    }

    // A display driver that OnCreate tried in full-screen mode may have restyled and resized
    // the window it was given: the dialog still opens as designed.
    KeepFrame(placement_);
}

// Puts the window's own style and the given outer rectangle back where a display test in a
// handler changed them; a window left as it was is not touched.
void TForm::KeepFrame(const RECT &outer) {
    if (!handle_)
        return;
    const auto now = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
    const DWORD style =
        (printsChildren_ ? kFormStyle & ~DWORD{WS_CLIPCHILDREN} : kFormStyle) | (now & WS_VISIBLE);
    RECT rect{};
    GetWindowRect(handle_, &rect);
    if (now == style &&
        static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE)) == kFormExStyle &&
        EqualRect(&rect, &outer))
        return;
    SetWindowLongPtrW(handle_, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowLongPtrW(handle_, GWL_EXSTYLE, static_cast<LONG_PTR>(kFormExStyle));
    SetWindowPos(handle_, HWND_NOTOPMOST, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::Show() {
    if (handle_) {
        ShowWindow(handle_, SW_SHOW);
        // A display test may have left the X window that Wine made for the hidden window at the
        // test's full-screen size, which Wine does not correct while the window is hidden: once
        // shown, the window's own size is given to it again.
        RECT r{};
        GetWindowRect(handle_, &r);
        const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
        SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left + 1, r.bottom - r.top, flags);
        SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, flags);
        RedrawWindow(handle_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Already active (a display driver in OnCreate may have activated it), the window gets
        // no activation now: the focus is placed here.
        HWND focus = GetFocus();
        if (GetActiveWindow() == handle_ &&
            (!focus || !IsChild(handle_, focus) || !IsWindowEnabled(focus)))
            FocusControl();
    }
}

void TForm::Close() {
    if (handle_)
        SendMessageW(handle_, WM_CLOSE, 0, 0);
}

// The control focused when the window was left, or the first tab stop that can take it.
void TForm::FocusControl() {
    HWND target = focus_;
    if (!target || !IsChild(handle_, target) || !IsWindowEnabled(target) ||
        !IsWindowVisible(target))
        target = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (target)
        SetFocus(target);
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *form =
            static_cast<TForm *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->handle_ = window;
    }
    auto *form = reinterpret_cast<TForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        return form->Message(message, wParam, lParam);
    } catch (...) {
        Application->HandleException();
        return 0;
    }
}

LRESULT TForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const auto control = reinterpret_cast<HWND>(lParam);
        if (control) {
            RECT before{};
            GetWindowRect(handle_, &before);
            for (const auto &c : controls_)
                if (c->Handle() == control) {
                    c->Command(HIWORD(wParam));
                    break;
                }
            KeepFrame(before); // a change handler may test a display, as OnCreate does
        } else if (LOWORD(wParam) == IDOK) {
            // Enter, as the dialog manager reports it: a focused button is pressed, nothing
            // else happens. Escape (IDCANCEL) does nothing at all.
            HWND focus = GetFocus();
            for (const auto &c : controls_)
                if (focus && c->Handle() == focus && dynamic_cast<TBitBtn *>(c.get()))
                    c->Command(BN_CLICKED);
        }
        return 0;
    }
    case DM_GETDEFID:
        return 0; // no default button
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus))
                focus_ = focus;
        } else if (!HIWORD(wParam)) {
            FocusControl();
        }
        return 0;
    case WM_SETFOCUS:
        FocusControl();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        for (const auto &c : controls_) // in creation order: later ones over earlier ones
            if (!c->Handle())
                c->Paint(dc);
        if (printsChildren_)
            PrintChildren(dc);
        EndPaint(handle_, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        if (Application && Application->MainForm() == this)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        if (firstFormWindow == handle_)
            firstFormWindow = nullptr;
        handle_ = nullptr;
        tooltip_ = nullptr;
        return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

void TForm::PrintChildren(HDC dc) {
    for (const auto &c : controls_) {
        const HWND child = c->Handle();
        if (!child || !IsWindowVisible(child))
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT *>(&r), 2);
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, r.left, r.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        if (dynamic_cast<TBitBtn *>(c.get()))
            PaintButtonLook(child, dc, r.right - r.left, r.bottom - r.top);
        else
            SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                         PRF_CLIENT | PRF_ERASEBKGND);
        RestoreDC(dc, saved);
    }
}

// A control's look changes with these: the form draws it again.
LRESULT CALLBACK TForm::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR formData) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case BM_SETSTATE:
    case CB_SETCURSEL:
    case CB_RESETCONTENT:
    case CB_SHOWDROPDOWN: {
        auto *form = reinterpret_cast<TForm *>(formData);
        if (form->handle_) {
            RECT r;
            GetWindowRect(window, &r);
            MapWindowPoints(nullptr, form->handle_, reinterpret_cast<POINT *>(&r), 2);
            // Only the form: its children repaint themselves (and come back here) otherwise.
            RedrawWindow(form->handle_, &r, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        }
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, ChildProc, 1);
        break;
    }
    return result;
}

// ---- TApplication

AnsiString ExecutableName() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const AnsiString name(path, length < sizeof path ? length : 0);
    return name.empty() ? AnsiString("setup.exe") : name.substr(name.find_last_of("\\/:") + 1);
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterClasses(TForm::WindowProc);
}

void TApplication::Run() {
    if (!mainForm_ || !mainForm_->Handle())
        return;
    mainForm_->Show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The dialog manager takes the keys first: Tab, mnemonics, arrows, Enter and Escape.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (IsFormWindow(root) && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::Terminate() {
    PostQuitMessage(0);
}
