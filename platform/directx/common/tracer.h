// A call tracer over the DirectX interfaces: wraps a DirectDraw object so that each call of the
// dialog's probe on it, and on every interface reached from it (Direct3D, surfaces, device), is
// handed to a sink with its arguments and its result, then passed on to the real object. The
// program's own code runs unchanged on the wrapped object: the device report puts it in the
// probe's slot and calls the dialog's probe, and the simulated drivers hand out their objects
// wrapped, their call log being what the sink is given. The system's own interfaces (Windows)
// have more methods than the probe calls: those are passed on without a report.
#pragma once

#include "platform/directx/ddraw.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace dx {

// One argument as it reached the object: a number, or a text (flags in hex, a window handle as
// "set" or "null", the kind of a surface passed).
struct TracedArg {
    std::string name;
    std::variant<std::uint64_t, std::string> value;
};

struct TracedCall {
    // The kind of object called: DirectDraw, Direct3D2, PrimarySurface, BackBuffer, ZBuffer,
    // Surface, Device3D.
    std::string object;
    std::string method;          // "SetDisplayMode"
    std::vector<TracedArg> args; // {width 640} {height 480} {bpp 16}
    std::string text;            // "SetDisplayMode(640, 480, 16)", "Release(BackBuffer)"
    HRESULT result = 0;          // for AddRef and Release: the references left
    bool counts = false;         // AddRef or Release
};

using TraceSink = std::function<void(const TracedCall &)>;

// Takes over the caller's reference to `real` and gives back the traced object, which holds it.
// Null gives null.
IDirectDraw *TraceDirectDraw(IDirectDraw *real, TraceSink sink);

} // namespace dx
