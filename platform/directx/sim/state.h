// Inside the simulated backend: its state in one place (the installed hardware, what a run has
// done to it, the call log), the scripted results and the logging of calls: the layer's
// functions log their own, the objects' calls come from the call tracer they are wrapped in.
#pragma once

#include "platform/directx/common/tracer.h"
#include "platform/directx/sim/fixture.h"
#include "platform/directx/sim/simulation.h"

#include <QJsonObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim::detail {

// A display driver of the fixture and what a run has done to it.
struct Driver : DisplayDriver {
    std::map<std::string, int> calls; // how often each scripted key was asked, for "Call#n"
    std::string mode;
    const void *exclusiveHolder = nullptr;
};

struct Backend {
    std::vector<Driver> drivers;
    std::vector<SoundDevice> soundDevices;
    std::vector<Call> callLog;
    std::function<void(const std::string &)> enumerationObserver;
};

Backend &State();

// Writes one call of the layer's functions into the call log.
void Log(const Driver *driver, const char *call, const QJsonObject &args, HRESULT result);
// Writes one call on an object of the driver with that description, as the tracer saw it.
void LogTraced(const std::string &driver, const dx::TracedCall &call);

// The scripted result of a call, if any: "Call#n" (the driver's nth such call) first, then
// "Call@depth", then "Call".
std::optional<HRESULT> Scripted(Driver &driver, const std::string &key, DWORD depth);

} // namespace sim::detail
