// The functions of the DirectDraw layer on SDL2: the display enumeration and the DirectDraw
// object of a display, and what the device report asks of the displays and OpenGL driver.
#include "platform/directx/common/results.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/sdl/desktop_modes.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/display_helper.h"
#include "platform/directx/sdl/naming.h"
#include "platform/directx/sdl/sdl_objects.h"
#include "platform/directx/sdl/sdl_runtime.h"

#include <SDL.h>

#include <cstdlib>

using sdldx::detail::DisplayDriver;
using sdldx::detail::ListDisplays;
using sdldx::detail::Note;
using sdldx::detail::VideoUse;
namespace video = sdldx::video;

namespace sdldx::detail {

// SDL's video must be running in the helper. On failure the result and its reason are noted.
std::vector<DisplayDriver> ListDisplays(DisplayHelper &helper, HRESULT *result) {
    // The names in the reply are meaningful only on success, so the outcome is copied to *result
    // first; callers use it to tell a failed listing from an empty one.
    const video::Answer<video::List> reply = helper.Call(video::List{}, "the display listing");
    *result = reply.outcome.result;
    if (*result != DD_OK) {
        // The helper's own detail and cause are noted here, so the callers below return their
        // error code without noting anything on top of it.
        Note(*result, reply.outcome.detail, reply.outcome.cause);
        return {};
    }
    const std::vector<std::string> &names = reply.values.names;
    const int count = static_cast<int>(names.size());
    const std::vector<std::string> descriptions = sdldx::DisplayDescriptions(names);
    std::vector<DisplayDriver> out;
    // Index 0 is the primary display and is named "display"; index 1 becomes "display2". The GUID
    // is made from the description text, not from the index, so a GUID handed out by one
    // enumeration is found by a later DirectDrawCreate, which lists the displays anew, as long as
    // the display keeps its description.
    for (int i = 0; i < count; ++i)
        out.push_back({i, descriptions[i], i == 0 ? "display" : "display" + std::to_string(i + 1),
                       sdldx::GuidFromText("display:" + descriptions[i]), i == 0});
    return out;
}

} // namespace sdldx::detail

// ---- what the device report asks

std::string sdldx::SdlVersion() {
    SDL_version linked{}, built{};
    // SDL_GetVersion asks the library loaded at run time, while the SDL_VERSION macro gives the
    // headers compiled against. The second is added to the text only when the two differ.
    SDL_GetVersion(&linked);
    SDL_VERSION(&built);
    auto text = [](const SDL_version &v) {
        return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
               std::to_string(v.patch);
    };
    return text(linked) + (text(linked) == text(built) ? "" : " (built with " + text(built) + ")");
}

bool sdldx::XDisplayAnswers() {
    return XDisplayReachable();
}

std::string sdldx::SessionType() {
    // A variable that is set but empty counts as not set.
    auto set = [](const char *name) { return std::getenv(name) && *std::getenv(name); };
    // The X server is asked only when DISPLAY is set, since && stops at the first false operand.
    const bool xwayland = set("DISPLAY") && XServerIsXwayland();
    // Tested before DISPLAY, because a Wayland session with Xwayland sets both. Plain "Xwayland"
    // is left for the case where DISPLAY alone is set and its server turns out to be Xwayland.
    if (set("WAYLAND_DISPLAY"))
        return xwayland ? "Wayland with Xwayland" : "Wayland";
    if (set("DISPLAY"))
        return xwayland ? "Xwayland" : "X11";
    return "none";
}

sdldx::GlDriverInfo sdldx::ReadGlDriver() {
    GlDriverInfo info;
    VideoUse sdl;
    if (!sdl.Started()) {
        info.error = "SDL's video does not start: " + sdl.Error();
        return info;
    }
    const video::Answer<video::GlInfo> reply =
        sdl.Helper()->Call(video::GlInfo{}, "the OpenGL driver's report");
    // Both failure paths fill in error and return before read is set, so read tells the caller
    // whether renderer and version hold anything.
    if (!reply.outcome.Ok()) {
        info.error = reply.outcome.detail;
        return info;
    }
    info.read = true;
    info.renderer = reply.values.renderer;
    info.version = reply.values.version;
    return info;
}

std::vector<sdldx::DisplayModes> sdldx::ListDisplayModes() {
    std::vector<DisplayModes> out;
    VideoUse sdl;
    if (!sdl.Started())
        return out;
    HRESULT listed = DD_OK;
    // A failed listing yields no displays, so the loop does not run and the result is empty; the
    // reason has been noted by ListDisplays.
    for (const DisplayDriver &d : ListDisplays(*sdl.Helper(), &listed)) {
        const video::Answer<video::Modes> reply =
            sdl.Helper()->Call(video::Modes{d.index}, "the mode list");
        // A display whose mode list fails still gets its entry, with no modes, so it does not
        // vanish from the report.
        DisplayModes modes{d.description, {}};
        if (reply.outcome.Ok())
            modes.modes = reply.values.modes;
        out.push_back(std::move(modes));
    }
    return out;
}

// ---- the functions of the layer

namespace {
// SDL's video does not start: for want of a display, unless something more particular broke.
sdldx::Cause NoDisplayUnless(sdldx::Cause cause) {
    return cause == sdldx::Cause::Other || cause == sdldx::Cause::None ? sdldx::Cause::NoDisplay
                                                                       : cause;
}
} // namespace

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    if (!callback)
        return Note(DDERR_INVALIDPARAMS, "no callback");
    // Kept running across the callbacks, which create and release DirectDraw objects.
    VideoUse sdl;
    if (!sdl.Started())
        return Note(DDERR_NODIRECTDRAWHW, "no display: SDL's video does not start: " + sdl.Error(),
                    NoDisplayUnless(sdl.ErrorCause()));
    HRESULT listed = DD_OK;
    const std::vector<DisplayDriver> displays = ListDisplays(*sdl.Helper(), &listed);
    if (listed != DD_OK)
        return DDERR_NODIRECTDRAWHW;
    // The whole list was fetched before the first callback, so what a callback does to the layer
    // cannot disturb this loop.
    for (const DisplayDriver &d : displays) {
        // Copies: the callback gets writable texts and a GUID that live through the call.
        std::string description = d.description;
        std::string name = d.name;
        GUID guid = d.guid;
        // The primary display is announced with a null GUID, the same value that makes
        // DirectDrawCreate choose it. A cancel only ends the loop: the result is still DD_OK, and
        // the noted count is of the displays found, not of those announced.
        if (callback(d.primary ? nullptr : &guid, description.data(), name.data(), context) ==
            DDENUMRET_CANCEL)
            break;
    }
    return Note(DD_OK, std::to_string(displays.size()) +
                           (displays.size() == 1 ? " display" : " displays") + " on SDL's " +
                           sdldx::VideoDriver() + " video driver");
}

HRESULT DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    // Cleared before any check, so the caller finds null after every failure.
    if (directDraw)
        *directDraw = nullptr;
    if (!directDraw || outer)
        return Note(DDERR_INVALIDPARAMS, "needs a place for the object and no aggregation");
    // Held by pointer because the new object takes it over on success; on the early returns it
    // ends here.
    auto sdl = std::make_unique<VideoUse>();
    if (!sdl->Started())
        return Note(DDERR_NODIRECTDRAWHW, "no display: SDL's video does not start: " + sdl->Error(),
                    NoDisplayUnless(sdl->ErrorCause()));
    HRESULT listed = DD_OK;
    const std::vector<DisplayDriver> displays = ListDisplays(*sdl->Helper(), &listed);
    if (listed != DD_OK)
        return DDERR_NODIRECTDRAWHW;
    if (displays.empty())
        return Note(DDERR_NODIRECTDRAWHW, "SDL finds no display", sdldx::Cause::NoDisplay);
    const DisplayDriver *found = nullptr;
    // With a GUID, only a display that is not the primary can match; without one, only the primary
    // does. The primary's own GUID is therefore refused, in line with the enumeration, which never
    // hands it out.
    for (const DisplayDriver &d : displays)
        if (guid ? d.guid == *guid && !d.primary : d.primary)
            found = &d;
    // Only reached with a GUID given: the list is not empty and its first entry is primary, so a
    // null GUID has always found something. That is what allows *guid to be read here.
    if (!found)
        return Note(DDERR_INVALIDPARAMS, "no display has the GUID " + dx::GuidText(*guid));
    *directDraw = sdldx::detail::NewDirectDraw(std::move(sdl), *found);
    return Note(DD_OK, "display \"" + found->description + "\"");
}
