// A call tracer over the DirectX interfaces: wraps a DirectDraw object so that every call on it,
// and on every interface reached from it (Direct3D, surfaces, device), is handed to a sink with
// its arguments in plain words and its result, then passed on to the real object. The program's
// own code runs unchanged on the wrapped object: the device report puts it in the probe's slot
// and calls the dialog's probe.
#pragma once

#include "platform/directx/ddraw.h"

#include <functional>
#include <string>

namespace dx {

struct TracedCall {
    std::string
        object; // DirectDraw, Direct3D, PrimarySurface, BackBuffer, ZBufferSurface, Device3D
    std::string method;  // "SetDisplayMode"
    std::string text;    // "SetDisplayMode(640, 480, 16)", "Release(BackBuffer)"
    HRESULT result = 0;  // for AddRef and Release: the references left
    bool counts = false; // AddRef or Release
};

using TraceSink = std::function<void(const TracedCall &)>;

// Takes over the caller's reference to `real` and gives back the traced object, which holds it.
// Null gives null.
IDirectDraw *TraceDirectDraw(IDirectDraw *real, TraceSink sink);

} // namespace dx
