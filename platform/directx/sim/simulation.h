// The simulated DirectX backend: display drivers and sound devices read from a fixture, every
// call logged, every object's references counted, the display mode of each simulated screen
// kept. Fixture and call log formats: docs/simulated-hardware.md.
#pragma once

#include "platform/directx/ddraw.h"

#include <functional>
#include <string>
#include <vector>

namespace sim {

// Replaces the simulated hardware with the fixture's. On error nothing changes and `error`
// says what is wrong.
bool LoadFixtureFile(const std::string &path, std::string *error);
bool LoadFixture(const std::string &json, std::string *error);

// One logged call: the driver it belongs to (empty for enumerations), its name, its arguments
// as a JSON object text, and its result.
struct Call {
    std::string driver;
    std::string call;
    std::string args; // JSON object, e.g. {"flags":"0x17","hwnd":"set"}
    HRESULT result = 0;
};

const std::vector<Call> &CallLog();
void ClearCallLog();
// One JSON object per line.
std::string CallLogJsonLines();
bool WriteCallLog(const std::string &path);

// A live object and the references it holds.
struct LiveObject {
    std::string driver;
    std::string kind; // DirectDraw, Direct3D2, PrimarySurface, BackBuffer, ZBuffer, Device3D
    unsigned refs;
};
std::vector<LiveObject> LiveObjects();
// The sum of the references of every live object.
unsigned OutstandingReferences();

// The display mode in force on the screen of the driver with that description, "WxHxD".
std::string DisplayMode(const std::string &driver);
// Whether an object of the driver holds the exclusive full-screen level.
bool HoldsExclusiveLevel(const std::string &driver);

// Called by DirectDrawEnumerateA after each callback returns, with the description of the
// driver it was called for: the place where tests check what must hold between callbacks.
// An empty function removes the observer.
void SetEnumerationObserver(std::function<void(const std::string &driver)> observer);

// Back to program start: no hardware, an empty call log, no observer. Only with no object of
// the layer alive (they refer to their driver).
void Reset();

} // namespace sim
