// What to try, for each cause of a failure the SDL backend reports.
#pragma once

#include "platform/directx/sdl/diagnostics.h"

#include <string>

namespace report {

// Plain words; empty for Cause::None.
std::string AdviceFor(sdldx::Cause cause);

} // namespace report
