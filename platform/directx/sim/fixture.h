// The simulated hardware as a fixture describes it, and the reader that checks a fixture into
// it. Internal to the simulated backend; programs and tests use simulation.h.
#pragma once

#include "platform/directx/dxtypes.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct DisplayDriver {
    std::string description;
    std::string name;
    std::optional<GUID> guid; // none: the primary display driver
    // Scripted results by key: "Call", "Call@16", "Call@32", "Call#n".
    std::map<std::string, HRESULT> results;
    std::string desktop = "1024x768x32";
};

struct SoundDevice {
    std::string description;
    std::string module;
    std::optional<GUID> guid; // none: the primary sound driver
};

struct Hardware {
    std::vector<DisplayDriver> displays;
    std::vector<SoundDevice> sound;
};

// A fixture file holds at most this much.
inline constexpr std::size_t kMaxFixtureBytes = std::size_t{1} << 20;

// Reads a fixture file: only a regular file of at most kMaxFixtureBytes; anything else is
// refused without waiting on it. On error `error` says why, in one line.
bool ReadFixtureFile(const std::string &path, std::string *json, std::string *error);

// Checks a fixture's text field by field. On error `error` names the field and the problem,
// in one line, and `out` is untouched.
bool ParseFixture(const std::string &json, Hardware *out, std::string *error);

} // namespace sim
