// The basic types shared by the DirectDraw, Direct3D and DirectSound layers.
#pragma once

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int;
using LPVOID = void *;
using LPSTR = char *;
using LPCSTR = const char *;

// The calling convention of callbacks the system calls; only 32-bit Windows has more than one.
#ifndef CALLBACK
#define CALLBACK
#endif
// ... and of interface methods.
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using REFIID = const GUID &;
using REFCLSID = const GUID &;

inline bool operator==(const GUID &a, const GUID &b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b) {
    return !(a == b);
}

// Every interface counts its references and frees itself when the count reaches zero.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default; // objects are freed by Release, never by delete
};
