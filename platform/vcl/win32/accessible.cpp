// The controls' accessible object: a thin wrapper over the system's standard one.
//
// A combo box takes its name from a static text before it in z-order, and the panels are windows
// of our own class, so a screen reader would say "combo box" and the entry, never the panel's
// caption. The list answers WM_GETOBJECT itself with this wrapper, the documented alternative to
// annotating it; the buttons do too, for their role (Wine's standard object has none for them). It
// exposes no IServiceProvider: it must not pass for the system's proxy, which a UI Automation
// client would then read past it.
#include "platform/vcl/win32/accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <utility>

// (Not IID_IAccessible: MinGW-w64's oleacc import library takes that name for a code stub.)

namespace vcl {

class ControlAccessible::Object : public IAccessible, public IOleWindow {
  public:
    Object(HWND control, IAccessible *inner, const ControlAccessible *texts)
        : control_(control), role_(texts->role_), inner_(inner), texts_(texts) {}
    // The control is gone: the texts go with it, the system's object answers alone.
    void Detach() { texts_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, __uuidof(IAccessible)))
            *out = static_cast<IAccessible *>(this);
        else if (IsEqualIID(iid, IID_IOleWindow))
            *out = static_cast<IOleWindow *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IOleWindow: the window this object belongs to.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override {
        if (!window)
            return E_POINTER;
        *window = control_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDispatch: the system's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override {
        return inner_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override {
        return inner_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *ids) override {
        return inner_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS *params, VARIANT *result, EXCEPINFO *error,
                                     UINT *argument) override {
        return inner_->Invoke(id, iid, locale, flags, params, result, error, argument);
    }

    // IAccessible: ours for the control itself, the system's for everything else.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override {
        if (Labelled(child))
            return Text(texts_->name_, name);
        return inner_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *text) override {
        if (Labelled(child))
            return Text(texts_->description_, text);
        return inner_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *text) override {
        if (Labelled(child))
            return Text(texts_->description_, text);
        return inner_->get_accHelp(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override {
        if (!Self(child))
            return inner_->get_accRole(child, role);
        if (!role)
            return E_POINTER;
        VariantInit(role);
        role->vt = VT_I4;
        role->lVal = role_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override {
        if (!Self(child) || role_ != ROLE_SYSTEM_COMBOBOX)
            return inner_->get_accValue(child, value);
        if (!value)
            return E_POINTER;
        *value = nullptr;
        // The entry as the list shows it: the system converts the code page's bytes.
        const LRESULT index = SendMessageW(control_, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR)
            return S_FALSE;
        const LRESULT length = SendMessageW(control_, CB_GETLBTEXTLEN, index, 0);
        if (length == CB_ERR)
            return S_FALSE;
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        const LRESULT got =
            SendMessageW(control_, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        text.resize(got == CB_ERR ? 0 : static_cast<size_t>(got));
        return Text(text, value);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override {
        return inner_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *count) override {
        return inner_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **out) override {
        return inner_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override {
        return inner_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, LONG *topic) override {
        return inner_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *keys) override {
        return inner_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override {
        return inner_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override {
        return inner_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override {
        return inner_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return inner_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG *left, LONG *top, LONG *width, LONG *height,
                                          VARIANT child) override {
        return inner_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT *end) override {
        return inner_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT *child) override {
        return inner_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return inner_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return inner_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return inner_->put_accValue(child, value);
    }

  private:
    virtual ~Object() = default;
    bool Labelled(const VARIANT &child) const { return Self(child) && texts_ && texts_->labelled_; }
    static bool Self(const VARIANT &child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // An empty text is no text: the caller hears nothing rather than an empty name.
    static HRESULT Text(const std::wstring &text, BSTR *out) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (text.empty())
            return S_FALSE;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    LONG references_ = 1;
    HWND control_;
    long role_;
    IAccessible *inner_;
    const ControlAccessible *texts_;
};

ControlAccessible::ControlAccessible(HWND control, long role) : control_(control), role_(role) {}

ControlAccessible::~ControlAccessible() {
    if (object_) {
        object_->Detach();
        object_->Release();
    }
}

void ControlAccessible::SetTexts(std::wstring name, std::wstring description) {
    name_ = std::move(name);
    description_ = std::move(description);
    labelled_ = true;
}

LRESULT ControlAccessible::Answer(WPARAM wParam) {
    if (!object_) {
        IAccessible *inner = nullptr;
        if (FAILED(CreateStdAccessibleObject(control_, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void **>(&inner))) ||
            !inner)
            return 0;
        object_ = new Object(control_, inner, this);
    }
    return LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible *>(object_));
}

} // namespace vcl
