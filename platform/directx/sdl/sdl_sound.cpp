// DirectSound's device enumeration on SDL2's audio output devices.
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/display_helper.h"
#include "platform/directx/sdl/naming.h"
#include "platform/directx/sdl/sdl_runtime.h"

#include <map>
#include <vector>

using sdldx::detail::Note;

namespace {

struct SoundDevice {
    std::string description;
    GUID guid;
};

} // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback)
        return Note(DDERR_INVALIDPARAMS, "no callback");
    // Read in the helper: a sound library that crashes (SDL 2.26 on a PulseAudio without an
    // output) costs this list, not the program.
    const auto reply = sdldx::detail::DisplayHelper::Current()->Call(sdldx::video::Sounds{},
                                                                     "the sound device listing");
    if (!reply.outcome.Ok())
        return Note(DD_OK, "no sound: " + reply.outcome.detail);
    const auto &found = reply.values;
    sdldx::detail::NoteAudioDriver(found.audioDriver);
    if (found.audioDriver.empty())
        return Note(DD_OK, "no sound: SDL's audio does not start: " + found.error);
    const std::string &module = found.audioDriver;
    // -1: the driver cannot list its devices but may still play on its default one.
    if (found.count == 0)
        return Note(DD_OK, "no sound output device on SDL's " + module + " audio driver");
    std::vector<SoundDevice> devices;
    std::map<std::string, int> seen;
    for (const std::string &name : found.names) {
        // Two devices of the same name still get GUIDs of their own.
        const int occurrence = ++seen[name];
        devices.push_back(
            {name, sdldx::GuidFromText("sound:" + name + "#" + std::to_string(occurrence))});
    }

    // The default device comes first with a null GUID, as the primary sound driver does.
    if (callback(nullptr, "Primary Sound Driver", "", context) == FALSE)
        return Note(DD_OK, "stopped by the callback");
    for (SoundDevice &d : devices)
        if (callback(&d.guid, d.description.c_str(), module.c_str(), context) == FALSE)
            return Note(DD_OK, "stopped by the callback");
    return Note(DD_OK, std::to_string(devices.size()) + " sound output device" +
                           (devices.size() == 1 ? "" : "s") + " on SDL's " + module +
                           " audio driver");
}
