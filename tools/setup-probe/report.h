// The device report: what the DirectX layer finds on this machine, gathered through the
// dialog's own probe step by step, and why a display driver is or is not offered by Setup, with
// what to try. The model, the gathering and both outputs (text and JSON) are the same on every
// platform; platform.h is what only one platform knows.
#pragma once

#include "platform/directx/ddraw.h"
#include "tools/setup-probe/json.h"

#include <optional>
#include <string>
#include <vector>

namespace report {

// What the OpenGL driver says of itself (where there is one to ask).
struct Renderer {
    std::string renderer, vendor;
    int accelerated = -1; // 1, 0, or -1 when the driver does not say
};

struct Step {
    std::string call; // "SetDisplayMode(640, 480, 16)"
    HRESULT result = DD_OK;
    std::string detail;   // plain words on the call, where the platform has them
    bool release = false; // result is the count of references left
};

struct Probe {
    DWORD depth = 0;
    bool capable = false;
    std::vector<Step> steps;
    std::string failedStep; // the call's name
    std::string reason;     // why it failed
    std::string advice;     // what to try
    std::optional<Renderer> renderer;
};

struct Driver {
    std::optional<GUID> guid;
    std::string description; // bytes as the enumeration gives them
    std::string name;
    HRESULT createResult = DD_OK;
    std::string createDetail, createAdvice;
    std::vector<Probe> probes;
    std::vector<std::string> modes; // the full-screen modes the display offers
};

struct SoundDevice {
    std::optional<GUID> guid;
    std::string description;
    std::string module;
};

// An enumeration's result, and on failure why and what to try.
struct Enumeration {
    HRESULT result = DD_OK;
    std::string detail, advice;
};

struct Report {
    bool switched = true; // the displays were tested
    Enumeration displayEnumeration, soundEnumeration;
    std::vector<Driver> drivers;
    std::vector<SoundDevice> soundDevices;
};

// Enumerates the display drivers and sound devices and, when `switchScreen`, probes each
// display driver as Setup does (the screen switches). CooperativeWindow must be set.
Report Gather(bool switchScreen);

std::string ModeName(DWORD depth);
bool Listed(const Driver &d);

struct Verdict {
    std::string why;    // empty when listed
    std::string advice; // what to try, in plain words
};
Verdict VerdictOf(const Report &r, const Driver &d);

// The header's note when the displays were not tested.
inline constexpr const char *kNotSwitchedNote =
    "           (--no-switch: the displays were not tested; the screen was not switched)\n";

std::string TextReport(const Report &r);
std::string JsonReport(const Report &r);

} // namespace report
