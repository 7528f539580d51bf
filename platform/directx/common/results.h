// Names and texts of the DirectX layer's values, shared by both backends and the tools.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/directx/dxtypes.h"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace dx {

// "DD_OK", "DDERR_UNSUPPORTEDMODE", ...; an unnamed value as "0x887600FF".
std::string ResultName(HRESULT result);
// The value of a result name, or none.
std::optional<HRESULT> ResultByName(std::string_view name);

// "0x17"
std::string Hex(DWORD value);

// "{0123ABCD-4567-89EF-0102-0304050607FF}"
std::string GuidText(const GUID &guid);

} // namespace dx
