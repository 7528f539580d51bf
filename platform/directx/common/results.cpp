// Result names, hexadecimal and GUID texts.
#include "platform/directx/common/results.h"

#include "platform/directx/ddraw.h"

#include <cstdio>
#include <utility>

namespace dx {
namespace {

#ifdef _WIN32
// Not in the system's headers, but a value drivers give.
constexpr HRESULT D3DERR_NOHALDEVICE = MAKE_DDHRESULT(736);
#endif

// Translates DirectX values to text for traces and tools, and result names back to values. Both
// lookups walk this one table from the top and stop at the first match, so a new entry works in
// both directions at once, and if two entries shared a value, the earlier name would be the one
// shown.
constexpr std::pair<HRESULT, const char *> kNames[] = {
    {DD_OK, "DD_OK"},
    {DD_FALSE, "DD_FALSE"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {DDERR_GENERIC, "DDERR_GENERIC"},
    {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
    {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {DDERR_UNSUPPORTEDMODE, "DDERR_UNSUPPORTEDMODE"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
    {D3DERR_NOHALDEVICE, "D3DERR_NOHALDEVICE"},
#ifdef _WIN32
    // What else a real driver answers to the probe's calls.
    {DDERR_CANNOTATTACHSURFACE, "DDERR_CANNOTATTACHSURFACE"},
    {DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {DDERR_HWNDALREADYSET, "DDERR_HWNDALREADYSET"},
    {DDERR_INVALIDCAPS, "DDERR_INVALIDCAPS"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_NO3D, "DDERR_NO3D"},
    {DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET"},
    {DDERR_NOFLIPHW, "DDERR_NOFLIPHW"},
    {DDERR_NOHWND, "DDERR_NOHWND"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_NOZBUFFERHW, "DDERR_NOZBUFFERHW"},
    {DDERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {DDERR_SURFACEALREADYATTACHED, "DDERR_SURFACEALREADYATTACHED"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {D3DERR_INVALID_DEVICE, "D3DERR_INVALID_DEVICE"},
#endif
};

} // namespace

// A value missing from the table becomes eight zero-padded hexadecimal digits; the cast to
// unsigned keeps a negative HRESULT in the form %X expects.
std::string ResultName(HRESULT result) {
    for (const auto &[value, name] : kNames)
        if (value == result)
            return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(result));
    return buf;
}

// The match is exact and case-sensitive. The hexadecimal text ResultName gives for an unnamed
// value is not parsed back and yields none.
std::optional<HRESULT> ResultByName(std::string_view name) {
    for (const auto &[value, n] : kNames)
        if (name == n)
            return value;
    return std::nullopt;
}

// Not padded, unlike ResultName: 23 gives "0x17" and 0 gives "0x0".
std::string Hex(DWORD value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
    return buf;
}

// The text is 38 characters, so 40 bytes hold it with its terminator. The first three groups print
// as integers; the eight bytes of Data4 follow in memory order, two before the last dash and six
// after it.
std::string GuidText(const GUID &g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

} // namespace dx
