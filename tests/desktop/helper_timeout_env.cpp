// Test builds of the tools: KVN_DISPLAY_HELPER_TIMEOUT_MS sets how long a call waits for the
// display helper before it counts as hung.
#include "platform/directx/sdl/testing.h"

#include <cstdlib>

namespace {
const bool timeoutSet = [] {
    if (const char *timeout = std::getenv("KVN_DISPLAY_HELPER_TIMEOUT_MS"))
        sdldx::testing::SetDisplayHelperTimeout(std::atoi(timeout));
    return true;
}();
} // namespace
