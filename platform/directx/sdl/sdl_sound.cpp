// DirectSound's device enumeration on SDL2's audio output devices.
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/naming.h"
#include "platform/directx/sdl/sdl_runtime.h"

#include <map>
#include <vector>

using sdldx::detail::Note;
using sdldx::detail::SdlUse;

namespace {

struct SoundDevice {
    std::string description;
    GUID guid;
};

} // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback)
        return Note(DDERR_INVALIDPARAMS, "no callback");
    std::vector<SoundDevice> devices;
    std::string module;
    bool anyOutput = false;
    {
        // SDL runs only while the list is read, not while the program's callbacks run.
        SdlUse sdl(SDL_INIT_AUDIO);
        if (!sdl.Started())
            return Note(DD_OK, "no sound: SDL's audio does not start: " + sdl.Error());
        module = sdldx::AudioDriver();
        const int count = SDL_GetNumAudioDevices(0);
        // -1: the driver cannot list its devices but may still play on its default one.
        anyOutput = count != 0;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            const char *n = SDL_GetAudioDeviceName(i, 0);
            names.push_back(n ? n : "");
        }
        std::map<std::string, int> seen;
        for (const std::string &name : sdldx::SoundDescriptions(names)) {
            // Two devices of the same name still get GUIDs of their own.
            const int occurrence = ++seen[name];
            devices.push_back(
                {name, sdldx::GuidFromText("sound:" + name + "#" + std::to_string(occurrence))});
        }
    }
    if (!anyOutput)
        return Note(DD_OK, "no sound output device on SDL's " + module + " audio driver");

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
