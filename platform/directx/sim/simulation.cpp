// The simulated DirectX backend's state: the hardware a fixture installs, the scripted results,
// and what tests ask of the simulated screens (fixtures are read in fixture.cpp, calls logged in
// calllog.cpp, the objects in objects.cpp).
#include "platform/directx/sim/simulation.h"

#include "platform/directx/sim/fixture.h"
#include "platform/directx/sim/state.h"

namespace sim::detail {

// Built on the first call. Reset assigns to this same instance, so the reference stays valid, but
// pointers to its drivers don't.
Backend &State() {
    static Backend backend;
    return backend;
}

// The second "CreateDevice" at 16 bits tries "CreateDevice#2", then "CreateDevice@16", then
// "CreateDevice". No result means the caller applies its own rules.
std::optional<HRESULT> Scripted(Driver &driver, const std::string &key, DWORD depth) {
    // Counted even when nothing is scripted; a new key starts at 0, so the first call is number 1.
    const int nth = ++driver.calls[key];
    auto it = driver.results.find(key + "#" + std::to_string(nth));
    if (it == driver.results.end())
        it = driver.results.find(key + "@" + std::to_string(depth));
    if (it == driver.results.end())
        it = driver.results.find(key);
    if (it == driver.results.end())
        return std::nullopt;
    return it->second;
}

} // namespace sim::detail

namespace sim {

using detail::Driver;
using detail::State;

namespace {
// Replaces drivers and sound devices but keeps the call log and the observer. Clearing the drivers
// invalidates every object's driver_, so none may be alive.
void Install(Hardware hardware) {
    State().drivers.clear();
    for (DisplayDriver &d : hardware.displays) {
        Driver driver;
        // Moves only the fixture's part; call counts and exclusive holder start fresh.
        static_cast<DisplayDriver &>(driver) = std::move(d);
        driver.mode = driver.desktop;
        State().drivers.push_back(std::move(driver));
    }
    State().soundDevices = std::move(hardware.sound);
}
} // namespace

bool LoadFixture(const std::string &json, std::string *error) {
    Hardware hardware;
    if (!ParseFixture(json, &hardware, error))
        return false;
    Install(std::move(hardware));
    return true;
}

bool LoadFixtureFile(const std::string &path, std::string *error) {
    std::string json;
    Hardware hardware;
    // A failed read skips the parse, so the message given the path prefix is that of the step that
    // failed.
    if (!ReadFixtureFile(path, &json, error) || !ParseFixture(json, &hardware, error)) {
        *error = path + ": " + *error;
        return false;
    }
    Install(std::move(hardware));
    return true;
}

// The first driver with exactly this description counts; an unknown one gives an empty string.
std::string DisplayMode(const std::string &driver) {
    for (const Driver &d : State().drivers)
        if (d.description == driver)
            return d.mode;
    return {};
}

bool HoldsExclusiveLevel(const std::string &driver) {
    for (const Driver &d : State().drivers)
        if (d.description == driver)
            return d.exclusiveHolder != nullptr;
    return false;
}

void SetEnumerationObserver(std::function<void(const std::string &driver)> observer) {
    State().enumerationObserver = std::move(observer);
}

void Reset() {
    State() = detail::Backend{};
}

} // namespace sim
