// Display descriptions and device GUIDs of the SDL backend: readable, unique, and the same on
// every run of the same machine, since kvn.ini keeps them. Pure: no SDL.
#pragma once

#include "platform/directx/dxtypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace sdldx {

// One description per display name, in the same order. A name that says nothing (empty, or
// the bare number SDL makes up) becomes "Display N"; a repeated name gets " (2)", " (3)", ...;
// a control character becomes a blank. (Sound device names are handed on with every byte, as
// DirectSound does.)
std::vector<std::string> DisplayDescriptions(const std::vector<std::string> &names);

// A GUID that depends on the text alone: the same text always gives the same GUID.
GUID GuidFromText(std::string_view text);

} // namespace sdldx
