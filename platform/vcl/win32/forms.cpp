// The form framework's peers on native Win32 controls.
#include "platform/vcl/win32/native.h"

#include "platform/vcl/peers.h"
#include "platform/vcl/win32/accessible.h"
#include "platform/winapi/win32/hooks.h"
#include "platform/wine/wine.h"

#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

const wchar_t kFormClass[] = L"KorvaneSetupForm";
const wchar_t kPanelClass[] = L"KorvaneSetupPanel";
constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL
constexpr int kDropDownItems = 8;
constexpr UINT kRepaintMessage = WM_APP + 1; // the form paints its client area again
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

bool IsFormWindow(HWND window) {
    return window && static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) == formAtom;
}

class FormPeer;

// What every Win32 peer has: its child window (none for a graphic control, which the form
// draws) and its place in the form's client area.
class NativeControl {
  public:
    NativeControl(FormPeer *form, vcl::Bounds b, int id)
        : form_(form), bounds_{b.left, b.top, b.left + b.width, b.top + b.height}, id_(id) {}
    virtual ~NativeControl() = default;
    // A WM_COMMAND notification from the child window.
    virtual void Command(unsigned) {}
    // Graphic controls draw themselves on the form.
    virtual void Paint(HDC) {}
    // Owner-drawn controls draw their items (WM_DRAWITEM).
    virtual void DrawItem(const DRAWITEMSTRUCT &) {}
    // After the control has printed itself into the form's drawing (see FormPeer::Loaded).
    virtual void Printed(HDC) {}
    virtual bool IsButton() const { return false; }
    // Makes the window of a control that has none until the form has loaded (see
    // FormPeer::MakeLists).
    virtual void MakeWindow() {}
    FormPeer *form_; // null once the form's window is gone
    HWND handle_ = nullptr;
    RECT bounds_; // in the form's client area
    int id_;      // its child window's identifier
};

const NativeControl &NativeOf(const vcl::ControlPeer *peer) {
    return dynamic_cast<const NativeControl &>(*peer);
}

class FormPeer : public vcl::FormPeer {
  public:
    explicit FormPeer(TForm *form);
    ~FormPeer() override;
    int TextHeight() const override { return textHeight_; }
    int PixelsPerInch() const override { return dpi_; }
    void SetCaption(const AnsiString &caption) override;
    void SetPlacement(int left, int top, int clientWidth, int clientHeight) override;
    std::unique_ptr<vcl::ComboPeer> NewComboBox(vcl::Bounds b, int itemHeight) override;
    std::unique_ptr<vcl::ControlPeer> NewPanel(vcl::Bounds b, const AnsiString &caption) override;
    std::unique_ptr<vcl::ControlPeer> NewBevel(vcl::Bounds b) override;
    std::unique_ptr<vcl::ControlPeer> NewImage(vcl::Bounds b, const AnsiString &resource) override;
    std::unique_ptr<vcl::ButtonPeer> NewButton(vcl::Bounds b, const AnsiString &caption) override;
    void Loading(const std::vector<vcl::ControlPeer *> &tabOrder) override;
    void Loaded() override;
    void Show() override;
    void Close() override;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The child window of a new control, in the dialog's font unless told otherwise.
    HWND NewChild(const wchar_t *windowClass, DWORD style, const AnsiString &caption,
                  const RECT &bounds, bool dialogFont, int id);
    // The child window identifier of the control being made: its place in creation order.
    int NextId() const { return kFirstControlId + static_cast<int>(children_.size()); }
    HFONT Font() const { return font_; }
    // Adds or replaces the hint of a control (a graphic one by its rectangle).
    void SetHint(const NativeControl *control, const AnsiString &hint);
    void AddHint(const NativeControl *control, const AnsiString &hint);
    void Remove(const NativeControl *control);
    // The heights that the list being made asks for, its field's and its entries'; zero
    // otherwise.
    void Measuring(int field, int item) { measuring_ = {field, item}; }

    HWND handle_ = nullptr;

  private:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void FocusControl();
    void MakeLists();
    void PrintChildren(HDC dc, HRGN area);
    static LRESULT ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                             DWORD_PTR form);
    template <class Peer, class... Args> std::unique_ptr<Peer> Adopt(Args &&...args) {
        auto peer = std::make_unique<Peer>(this, std::forward<Args>(args)...);
        children_.push_back(peer.get());
        return peer;
    }
    TForm *form_;
    // The heights that the list being made asks for (WM_MEASUREITEM): its field's and its
    // entries'. Zero while no list is being made.
    struct Measuring {
        int field = 0, item = 0;
    } measuring_;
    bool printsChildren_ = false;              // see Loaded()
    bool repaintsExposed_ = false;             // see Loaded()
    bool repainting_ = false;                  // the repaint that an exposure asked for runs
    bool listsMade_ = false;                   // see MakeLists()
    std::vector<vcl::ControlPeer *> tabOrder_; // as Loading() was given it
    bool shown_ = false;                       // Show() was called
    HFONT font_ = nullptr;
    HWND tooltip_ = nullptr;
    // The hints given before Show(): the hint window is made once the dialog has been drawn, not
    // on the way to its first frame.
    std::vector<std::pair<const NativeControl *, AnsiString>> pendingHints_;
    HWND focus_ = nullptr; // the focused control while the window is inactive
    int dpi_ = 96, textHeight_ = 13;
    std::vector<NativeControl *> children_; // in creation order; owned by the controls
};

template <class Base> class Peer : public Base, public NativeControl {
  public:
    // windowClass null: a graphic control.
    Peer(FormPeer *form, vcl::Bounds b, const wchar_t *windowClass = nullptr, DWORD style = 0,
         const AnsiString &caption = {}, bool dialogFont = true)
        : NativeControl(form, b, form->NextId()) {
        if (windowClass)
            handle_ = form->NewChild(windowClass, style, caption, bounds_, dialogFont, id_);
    }
    ~Peer() override {
        if (form_)
            form_->Remove(this);
    }
    bool Enabled() const override { return handle_ ? IsWindowEnabled(handle_) != FALSE : enabled_; }
    void SetEnabled(bool enabled) override {
        if (handle_)
            EnableWindow(handle_, enabled);
        else
            enabled_ = enabled;
    }
    void SetHint(const AnsiString &hint) override { form_->SetHint(this, hint); }
    bool TabStop() const override {
        return handle_ && (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_TABSTOP);
    }

  protected:
    bool enabled_ = true; // controls without a window only
};

// A control that answers a screen reader's question for its object itself (WM_GETOBJECT).
class Announced {
  public:
    Announced(HWND control, long role) : accessible_(control, role), control_(control) {
        winapi::AddHook(control_, Proc, 2, reinterpret_cast<DWORD_PTR>(this));
    }
    ~Announced() {
        if (IsWindow(control_))
            winapi::RemoveHook(control_, Proc, 2);
    }
    Announced(const Announced &) = delete;
    Announced &operator=(const Announced &) = delete;
    vcl::ControlAccessible accessible_;

  private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                        DWORD_PTR self) {
        if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
            if (const LRESULT answer =
                    reinterpret_cast<Announced *>(self)->accessible_.Answer(wParam))
                return answer;
        }
        return winapi::CallNextHook(window, message, wParam, lParam);
    }
    HWND control_;
};

class ComboPeer : public Peer<vcl::ComboPeer> {
  public:
    // The list's window is made once the form has loaded, with the entries, selection and state
    // given to it until then (see FormPeer::MakeLists).
    ComboPeer(FormPeer *form, vcl::Bounds b, int itemHeight)
        : Peer(form, {b.left, b.top, b.width, b.height + kDropDownItems * itemHeight + 2}),
          closedHeight_(b.height), itemHeight_(itemHeight), font_(form->Font()) {}
    // The list asks its owner for the heights of its field and entries while it is made
    // (WM_MEASUREITEM), and takes them as given. It gets no font of its own: with one it would
    // measure its field again from the font and need correcting, and every change of its size
    // moves its drop-down part, a window of its own (under Wine an X window, a few milliseconds
    // each time). Its entries are drawn in the dialog's font (DrawItem).
    void MakeWindow() override {
        if (made_ || !form_ || !form_->handle_)
            return;
        made_ = true;
        form_->Measuring(FieldFor(closedHeight_), itemHeight_);
        struct Done {
            FormPeer *form;
            ~Done() { form->Measuring(0, 0); }
        } done{form_};
        handle_ = form_->NewChild(WC_COMBOBOXW,
                                  CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS |
                                      WS_VSCROLL | WS_TABSTOP | (enabled_ ? 0 : WS_DISABLED),
                                  {}, bounds_, false, id_);
        spoken_ = std::make_unique<Announced>(handle_, ROLE_SYSTEM_COMBOBOX);
        spoken_->accessible_.SetTexts(OnScreen(caption_), OnScreen(hint_));
        FitHeights();
        for (const AnsiString &text : std::exchange(entries_, {}))
            Append(text);
        if (selected_ >= 0)
            Select(selected_);
    }
    // The field's height to ask for a closed list of the given height: Wine's list is 10
    // pixels higher than the field it is given (its frame, and the margin it keeps around an
    // owner-drawn field).
    static int FieldFor(int closedHeight) { return std::max(1, closedHeight - 10); }
    void Append(const AnsiString &text) override {
        if (!made_) {
            entries_.push_back(text);
            return;
        }
        // The bytes are in the system's code page, as the system enumerations gave them.
        const LRESULT index =
            SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index == CB_ERR || index == CB_ERRSPACE)
            throw Exception("A list entry cannot be added");
    }
    void Clear() override {
        if (!made_) {
            entries_.clear();
            selected_ = -1;
            return;
        }
        SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
    }
    void Select(int index) override { // -1: none
        if (!made_) {
            selected_ = index >= 0 && static_cast<size_t>(index) < entries_.size() ? index : -1;
            return;
        }
        SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    int Selected() const override {
        if (!made_)
            return selected_;
        const LRESULT index = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? -1 : static_cast<int>(index);
    }
    bool TabStop() const override { return true; } // made with WS_TABSTOP
    // A screen reader names a combo box after a static text before it; the panel is a window of
    // its own class, so the list says it itself.
    void SetLabel(vcl::ControlPeer *, const AnsiString &caption, const AnsiString &hint) override {
        caption_ = caption;
        hint_ = hint;
        if (spoken_)
            spoken_->accessible_.SetTexts(OnScreen(caption), OnScreen(hint));
    }
    void Command(unsigned code) override {
        if (code == CBN_SELCHANGE && Picked) // sent for the user's picks only, not CB_SETCURSEL
            Picked();
    }
    // Wine clips an owner-drawn list's field away when the list prints itself: the field is
    // drawn again here.
    void Printed(HDC dc) override {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (!GetComboBoxInfo(handle_, &info))
            return;
        const bool focused = GetFocus() == handle_;
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(handle_));
        item.itemID = static_cast<UINT>(Selected());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState =
            ODS_COMBOBOXEDIT | (IsWindowEnabled(handle_) ? 0 : ODS_DISABLED) |
            (focused && !SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0) ? ODS_SELECTED | ODS_FOCUS
                                                                         : 0);
        item.hwndItem = handle_;
        item.hDC = dc;
        item.rcItem = info.rcItem;
        DrawItem(item);
    }
    // An entry, or the closed list's field, as the system draws a plain list's.
    void DrawItem(const DRAWITEMSTRUCT &item) override {
        const bool disabled = item.itemState & ODS_DISABLED;
        const bool selected = (item.itemState & ODS_SELECTED) && !disabled;
        RECT r = item.rcItem;
        FillRect(item.hDC, &r,
                 GetSysColorBrush(selected   ? COLOR_HIGHLIGHT
                                  : disabled ? COLOR_BTNFACE
                                             : COLOR_WINDOW));
        if (item.itemID != static_cast<UINT>(-1)) {
            const LRESULT length = SendMessageW(handle_, CB_GETLBTEXTLEN, item.itemID, 0);
            std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
            const LRESULT got = SendMessageW(handle_, CB_GETLBTEXT, item.itemID,
                                             reinterpret_cast<LPARAM>(text.data()));
            text.resize(got > 0 ? static_cast<size_t>(got) : 0);
            const HGDIOBJ font = SelectObject(item.hDC, font_);
            const int mode = SetBkMode(item.hDC, TRANSPARENT);
            const COLORREF color =
                SetTextColor(item.hDC, GetSysColor(disabled   ? COLOR_GRAYTEXT
                                                   : selected ? COLOR_HIGHLIGHTTEXT
                                                              : COLOR_WINDOWTEXT));
            RECT textRect = r;
            textRect.left += 2;
            DrawTextW(item.hDC, text.data(), static_cast<int>(text.size()), &textRect,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            SetTextColor(item.hDC, color);
            SetBkMode(item.hDC, mode);
            SelectObject(item.hDC, font);
        }
        if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT))
            DrawFocusRect(item.hDC, &r);
    }

  private:
    int ClosedHeight() const {
        RECT r{};
        GetWindowRect(handle_, &r);
        return r.bottom - r.top;
    }
    // A system whose frame around the field is not the one the measured height allowed for:
    // the field is corrected by what the list measures, not by what it reports (Wine adds
    // two pixels to the field height it is given and reports it with them).
    void FitHeights() {
        if (SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0) != itemHeight_)
            SendMessageW(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
        int closed = ClosedHeight();
        if (closed == closedHeight_)
            return;
        const LRESULT field = SendMessageW(handle_, CB_GETITEMHEIGHT, WPARAM(-1), 0);
        int asked = static_cast<int>(field) + closedHeight_ - closed;
        for (int i = 0; i < 3 && field != CB_ERR && closed != closedHeight_ && asked > 0; ++i) {
            SendMessageW(handle_, CB_SETITEMHEIGHT, WPARAM(-1), asked);
            closed = ClosedHeight();
            asked += closedHeight_ - closed;
        }
    }
    int closedHeight_, itemHeight_;
    bool made_ = false;
    // Until the window is made.
    std::vector<AnsiString> entries_;
    int selected_ = -1;
    AnsiString caption_, hint_;
    std::unique_ptr<Announced> spoken_;
    HFONT font_;
};

class ButtonPeer : public Peer<vcl::ButtonPeer> {
  public:
    ButtonPeer(FormPeer *form, vcl::Bounds b, const AnsiString &caption)
        : Peer(form, b, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, caption),
          spoken_(handle_, ROLE_SYSTEM_PUSHBUTTON) {}
    void Command(unsigned code) override {
        if (code == BN_CLICKED && Clicked)
            Clicked();
    }
    bool IsButton() const override { return true; }

  private:
    Announced spoken_; // its name and shortcut are the system's, from the caption
};

using PanelPeer = Peer<vcl::ControlPeer>;

class BevelPeer : public Peer<vcl::ControlPeer> {
  public:
    BevelPeer(FormPeer *form, vcl::Bounds b) : Peer(form, b), groove_(b.height == 2) {}
    void Paint(HDC dc) override {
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

  private:
    bool groove_;
};

// The bitmap resource is named after the file, without directory and extension, in upper case.
class ImagePeer : public Peer<vcl::ControlPeer> {
  public:
    ImagePeer(FormPeer *form, vcl::Bounds b, const AnsiString &resource) : Peer(form, b) {
        AnsiString name = resource.substr(resource.find_last_of("/\\:") + 1);
        const auto dot = name.rfind('.');
        if (dot != AnsiString::npos && dot > 0)
            name.resize(dot);
        for (char &c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        bitmap_ = static_cast<HBITMAP>(LoadImageA(GetModuleHandleW(nullptr), name.c_str(),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    }
    ~ImagePeer() override {
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    // At its natural size at every resolution; only the control's place grows.
    void Paint(HDC dc) override {
        BITMAP bm;
        if (!bitmap_ || !GetObjectW(bitmap_, sizeof bm, &bm))
            return;
        HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(memory, bitmap_);
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, bounds_.left, bounds_.top, bounds_.right, bounds_.bottom);
        BitBlt(dc, bounds_.left, bounds_.top, bm.bmWidth, std::abs(bm.bmHeight), memory, 0, 0,
               SRCCOPY);
        RestoreDC(dc, saved);
        SelectObject(memory, old);
        DeleteDC(memory);
    }

  private:
    HBITMAP bitmap_ = nullptr;
};

// ---- FormPeer

FormPeer::FormPeer(TForm *form) : form_(form) {
    RegisterClasses(WindowProc);
    // A screen reader's questions reach the lists through COM on this thread.
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    // "MS Sans Serif" 8 pt: 11 pixels at 96 dpi; at another resolution the font grows with it.
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    font_ = CreateFontW(dpi_ == 96 ? -11 : -MulDiv(11, dpi_, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    if (font_) {
        const HGDIOBJ old = SelectObject(screen, font_);
        TEXTMETRICW metrics;
        if (GetTextMetricsW(screen, &metrics) && metrics.tmHeight > 0)
            textHeight_ = metrics.tmHeight;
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

FormPeer::~FormPeer() {
    if (handle_)
        DestroyWindow(handle_);
    for (NativeControl *c : children_) { // the controls outlive the form's window
        c->handle_ = nullptr;
        c->form_ = nullptr;
    }
    children_.clear();
    if (font_)
        DeleteObject(font_);
}

void FormPeer::Remove(const NativeControl *control) {
    children_.erase(std::remove(children_.begin(), children_.end(), control), children_.end());
    std::erase_if(tabOrder_, [control](vcl::ControlPeer *p) { return &NativeOf(p) == control; });
    std::erase_if(pendingHints_, [control](const auto &hint) { return hint.first == control; });
}

HWND FormPeer::NewChild(const wchar_t *windowClass, DWORD style, const AnsiString &caption,
                        const RECT &bounds, bool dialogFont, int id) {
    HWND child = CreateWindowExW(
        0, windowClass, OnScreen(caption).c_str(), WS_CHILD | WS_VISIBLE | style, bounds.left,
        bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, handle_,
        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (!child)
        throw Exception("A control's window cannot be created");
    if (dialogFont)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return child;
}

std::unique_ptr<vcl::ComboPeer> FormPeer::NewComboBox(vcl::Bounds b, int itemHeight) {
    auto list = Adopt<ComboPeer>(b, itemHeight);
    if (listsMade_)
        list->MakeWindow();
    return list;
}
std::unique_ptr<vcl::ControlPeer> FormPeer::NewPanel(vcl::Bounds b, const AnsiString &caption) {
    return Adopt<PanelPeer>(b, kPanelClass, DWORD{0}, caption);
}
std::unique_ptr<vcl::ControlPeer> FormPeer::NewBevel(vcl::Bounds b) {
    return Adopt<BevelPeer>(b);
}
std::unique_ptr<vcl::ControlPeer> FormPeer::NewImage(vcl::Bounds b, const AnsiString &resource) {
    return Adopt<ImagePeer>(b, resource);
}
std::unique_ptr<vcl::ButtonPeer> FormPeer::NewButton(vcl::Bounds b, const AnsiString &caption) {
    return Adopt<ButtonPeer>(b, caption);
}

void FormPeer::SetHint(const NativeControl *control, const AnsiString &hint) {
    if (shown_) {
        AddHint(control, hint);
        return;
    }
    for (auto &pending : pendingHints_)
        if (pending.first == control) {
            pending.second = hint;
            return;
        }
    pendingHints_.emplace_back(control, hint);
}

void FormPeer::AddHint(const NativeControl *control, const AnsiString &hint) {
    if (!tooltip_) {
        // The hint window is the only one of the common controls: they are loaded for it.
        static const bool registered = [] {
            INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
            return InitCommonControlsEx(&controls) != FALSE;
        }();
        (void)registered;
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        if (!tooltip_)
            return; // no hints, the dialog still works
    }
    std::wstring text = OnScreen(hint);
    // The older structure size: common controls 5 reject the newer one.
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = handle_;
    if (control->handle_) {
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(control->handle_);
    } else {
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.rect = control->bounds_;
    }
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText = text.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void FormPeer::SetCaption(const AnsiString &caption) {
    SetWindowTextW(handle_, OnScreen(caption).c_str());
}

// The corner is in screen pixels and stays; the client area is scaled already.
void FormPeer::SetPlacement(int left, int top, int clientWidth, int clientHeight) {
    RECT r{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    SetWindowPos(handle_, nullptr, left, top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormPeer::Loading(const std::vector<vcl::ControlPeer *> &tabOrder) {
    tabOrder_ = tabOrder; // put in place with the lists
}

// The lists' windows are made once OnCreate has run, with what it gave them. Each has a
// drop-down part, a top-level window of its own (under Wine an X window), and Wine's display
// tests in OnCreate cost more for every top-level window there is while they switch the screen.
void FormPeer::MakeLists() {
    if (listsMade_ || !handle_)
        return;
    listsMade_ = true;
    for (NativeControl *c : children_)
        c->MakeWindow();
    // Tab moves through the children in z-order: put them in tab order.
    HWND previous = HWND_TOP;
    for (vcl::ControlPeer *p : std::exchange(tabOrder_, {})) {
        const HWND child = NativeOf(p).handle_;
        if (!child)
            continue;
        SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child;
    }
    // A display driver in OnCreate that activated the window gave the focus to the first control
    // there was then: it goes to the first in tab order now.
    focus_ = nullptr;
    if (const HWND focus = GetFocus(); focus && IsChild(handle_, focus))
        FocusControl();
    // The focus rectangle and the mnemonics show from the start, not only once keys are used.
    SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
}

void FormPeer::Loaded() {
    MakeLists();
    // Where a window that a display driver has used for OpenGL no longer shows its child
    // windows' painting (wine::LosesChildPaintingAfterOpenGL), the form draws its controls
    // itself, from their own printing, whenever one of them repaints, and paints over them.
    // Where it loses its own painting once it is uncovered (wine::LosesFormPaintingWhenExposed),
    // it paints itself again after each such exposure (WM_PAINT).
    repaintsExposed_ = handle_ && wine::LosesFormPaintingWhenExposed();
    if (handle_ && wine::LosesChildPaintingAfterOpenGL()) {
        printsChildren_ = true;
        for (NativeControl *c : children_)
            if (c->handle_)
                winapi::AddHook(c->handle_, ChildProc, 1, reinterpret_cast<DWORD_PTR>(this));
        SetWindowLongPtrW(handle_, GWL_STYLE,
                          GetWindowLongPtrW(handle_, GWL_STYLE) & ~LONG_PTR{WS_CLIPCHILDREN});
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
}

void FormPeer::Show() {
    if (handle_) {
        MakeLists(); // a form that was never loaded
        shown_ = true;
        ShowWindow(handle_, SW_SHOW);
        RedrawWindow(handle_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        for (const auto &[control, hint] : std::exchange(pendingHints_, {}))
            AddHint(control, hint);
        // Already active (a display driver in OnCreate may have activated it), the window gets
        // no activation now: the focus is placed here.
        HWND focus = GetFocus();
        if (GetActiveWindow() == handle_ &&
            (!focus || !IsChild(handle_, focus) || !IsWindowEnabled(focus)))
            FocusControl();
    }
}

void FormPeer::Close() {
    if (handle_)
        SendMessageW(handle_, WM_CLOSE, 0, 0);
}

// The control focused when the window was left, or the first tab stop that can take it.
void FormPeer::FocusControl() {
    HWND target = focus_;
    if (!target || !IsChild(handle_, target) || !IsWindowEnabled(target) ||
        !IsWindowVisible(target))
        target = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (target)
        SetFocus(target);
}

LRESULT CALLBACK FormPeer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *form =
            static_cast<FormPeer *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->handle_ = window;
    }
    auto *form = reinterpret_cast<FormPeer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        return form->Message(message, wParam, lParam);
    } catch (...) {
        Application->HandleException();
        return 0;
    }
}

LRESULT FormPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const auto control = reinterpret_cast<HWND>(lParam);
        if (control) {
            for (NativeControl *c : children_)
                if (c->handle_ == control) {
                    c->Command(HIWORD(wParam));
                    break;
                }
        } else if (LOWORD(wParam) == IDOK) {
            // Enter, as the dialog manager reports it: a focused button is pressed, nothing
            // else happens. Escape (IDCANCEL) does nothing at all.
            HWND focus = GetFocus();
            for (NativeControl *c : children_)
                if (focus && c->handle_ == focus && c->IsButton())
                    c->Command(BN_CLICKED);
        }
        return 0;
    }
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        for (NativeControl *c : children_)
            if (item && c->handle_ == item->hwndItem) {
                c->DrawItem(*item);
                return TRUE;
            }
        break;
    }
    case WM_MEASUREITEM: {
        auto *item = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
        if (!item || item->CtlType != ODT_COMBOBOX || !measuring_.item)
            break;
        item->itemHeight = static_cast<UINT>(
            item->itemID == static_cast<UINT>(-1) ? measuring_.field : measuring_.item);
        return TRUE;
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
        HRGN update = printsChildren_ ? CreateRectRgn(0, 0, 0, 0) : nullptr;
        if (update && GetUpdateRgn(handle_, update, FALSE) == ERROR) {
            DeleteObject(update);
            update = nullptr;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        // Uncovered, the window brings a WM_PAINT with nothing of its client area to paint: the
        // whole client area is painted again once this one is handled, after Wine has put back
        // what it keeps of the window. A WM_PAINT of that repaint itself asks for nothing more.
        if (repaintsExposed_ && !repainting_ && IsRectEmpty(&ps.rcPaint))
            PostMessageW(handle_, kRepaintMessage, 0, 0);
        for (NativeControl *c : children_) // in creation order: later ones over earlier ones
            if (!c->handle_)
                c->Paint(dc);
        if (printsChildren_)
            PrintChildren(dc, update);
        EndPaint(handle_, &ps);
        if (update)
            DeleteObject(update);
        return 0;
    }
    case kRepaintMessage:
        repainting_ = true;
        RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        repainting_ = false;
        return 0;
    case WM_CLOSE:
        DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        if (Application && Application->MainForm() == form_)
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

// Draws the children in the area being painted (the form's update region; all of them without
// one) from their own printing. A child printed here whole as it is now needs no painting of its
// own, which would not be seen and would only bring the form here again (see ChildProc): it is
// marked as painted.
void FormPeer::PrintChildren(HDC dc, HRGN area) {
    for (NativeControl *c : children_) {
        const HWND child = c->handle_;
        if (!child || !IsWindowVisible(child))
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT *>(&r), 2);
        if (area && !RectInRegion(area, &r))
            continue;
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, r.left, r.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        if (c->IsButton())
            PaintButtonLook(child, dc, r.right - r.left, r.bottom - r.top);
        else {
            SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                         PRF_CLIENT | PRF_ERASEBKGND);
            c->Printed(dc);
        }
        RestoreDC(dc, saved);
        if (area) {
            HRGN outside = CreateRectRgnIndirect(&r);
            if (outside && CombineRgn(outside, outside, area, RGN_DIFF) == NULLREGION)
                ValidateRect(child, nullptr);
            if (outside)
                DeleteObject(outside);
        }
    }
}

// A control's look changes with these: the form draws it again.
LRESULT FormPeer::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR formData) {
    const LRESULT result = winapi::CallNextHook(window, message, wParam, lParam);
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
        auto *form = reinterpret_cast<FormPeer *>(formData);
        if (form->handle_) {
            RECT r;
            GetWindowRect(window, &r);
            MapWindowPoints(nullptr, form->handle_, reinterpret_cast<POINT *>(&r), 2);
            // Only the form: its children repaint themselves (and come back here) otherwise.
            RedrawWindow(form->handle_, &r, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        }
        break;
    }
    }
    return result;
}

} // namespace

namespace vcl {

std::unique_ptr<FormPeer> NewFormPeer(TForm *form) {
    return std::make_unique<::FormPeer>(form);
}

HWND Handle(const TControl *control) {
    return NativeOf(control->Peer()).handle_;
}

HWND Handle(const TForm *form) {
    return static_cast<const ::FormPeer *>(form->Peer())->handle_;
}

} // namespace vcl

void ShowErrorBox(const AnsiString &caption, const AnsiString &text) {
    MessageBoxA(firstFormWindow, text.c_str(), caption.c_str(), MB_ICONERROR | MB_OK);
}

// ---- TApplication

AnsiString ExecutableName() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const AnsiString name(path, length < sizeof path ? length : 0);
    return name.empty() ? AnsiString("setup.exe") : name.substr(name.find_last_of("\\/:") + 1);
}

void TApplication::Initialize() {
    RegisterClasses(FormPeer::WindowProc);
}

void TApplication::Run() {
    if (!mainForm_ || !vcl::Handle(mainForm_))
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
