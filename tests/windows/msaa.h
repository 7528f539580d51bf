// Reading a control as a screen reader on Windows does: its MSAA object for the client area,
// and that object's texts and role in UTF-8. For the test programs of the Windows build.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <oleacc.h>

#include <string>

namespace msaa {

inline std::string Utf8(const wchar_t *text, size_t length) {
    if (!text || !length)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// The object a focus event hands a screen reader; null when there is none. Release it.
inline IAccessible *ClientObject(HWND control, HRESULT *result = nullptr) {
    IAccessible *object = nullptr;
    // (__uuidof: MinGW-w64's oleacc import library takes IID_IAccessible for a code stub.)
    const HRESULT got =
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void **>(&object));
    if (result)
        *result = got;
    return SUCCEEDED(got) ? object : nullptr;
}

inline VARIANT Self() {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR *);

// The text; false (and empty) when the object gives none.
inline bool Text(IAccessible *object, Getter get, std::string *out) {
    BSTR text = nullptr;
    const HRESULT result = (object->*get)(Self(), &text);
    const bool has = result == S_OK && text;
    *out = has ? Utf8(text, SysStringLen(text)) : std::string();
    SysFreeString(text);
    return has;
}

inline std::string Text(IAccessible *object, Getter get) {
    std::string out;
    Text(object, get, &out);
    return out;
}

// The role as the system names it ("combo box", "push button").
inline std::string Role(IAccessible *object) {
    VARIANT role;
    VariantInit(&role);
    if (FAILED(object->get_accRole(Self(), &role)) || role.vt != VT_I4)
        return "no role";
    wchar_t name[128] = L"";
    const UINT length = GetRoleTextW(static_cast<DWORD>(role.lVal), name, 128);
    return Utf8(name, length);
}

} // namespace msaa
