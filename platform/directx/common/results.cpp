// Result names, hexadecimal and GUID texts.
#include "platform/directx/common/results.h"

#include "platform/directx/ddraw.h"

#include <cstdio>
#include <utility>

namespace dx {
namespace {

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
};

} // namespace

std::string ResultName(HRESULT result) {
    for (const auto &[value, name] : kNames)
        if (value == result)
            return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(result));
    return buf;
}

std::optional<HRESULT> ResultByName(std::string_view name) {
    for (const auto &[value, n] : kNames)
        if (name == n)
            return value;
    return std::nullopt;
}

std::string Hex(DWORD value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", value);
    return buf;
}

std::string GuidText(const GUID &g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

} // namespace dx
