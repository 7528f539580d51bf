// The messages between the backend and the display helper process, one packet each. Every
// request is a type of its own with the type of its reply; both ends encode and decode them
// here, so a field is named where it is made and where it is read.
#pragma once

#include "platform/directx/dxtypes.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/renderer.h"

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace sdldx::video {

#ifndef KVN_HELPER_PROTOCOL
#define KVN_HELPER_PROTOCOL KVN_VERSION "/6"
#endif
// The version of the messages both ends must speak, named in the first request.
inline constexpr const char *kProtocolVersion = KVN_HELPER_PROTOCOL;

// How long the start of SDL's video waits for another program of ours to finish its tests
// on the same X display.
inline constexpr int kDisplayLockWaitMs = 30000;

// The largest message; a local SOCK_SEQPACKET socket carries about 208 KiB in one packet
// here. A display list of many long names still fits.
inline constexpr size_t kMaxMessage = 128 * 1024;

// What every reply starts with: the result, and on failure its cause and plain words.
struct Outcome {
    HRESULT result = 0; // DD_OK
    Cause cause = Cause::None;
    std::string detail;
    bool Ok() const { return result == 0; }
    bool operator==(const Outcome &) const = default;
};
Outcome Fine(std::string detail = {});
Outcome Failed(HRESULT result, Cause cause, std::string detail);

struct NoValues {
    auto Tie() { return std::tie(); }
    bool operator==(const NoValues &) const = default;
};

// ---- requests, each with its reply's values

struct Hello { // the first request: the program's protocol version
    static constexpr const char *kName = "hello";
    struct Reply {
        std::string version; // the helper's
        auto Tie() { return std::tie(version); }
        bool operator==(const Reply &) const = default;
    };
    std::string version;
    auto Tie() { return std::tie(version); }
    bool operator==(const Hello &) const = default;
};

struct Start { // SDL's video
    static constexpr const char *kName = "start";
    struct Reply {
        std::string videoDriver;
        std::string leftBehind; // a killed test's layout that was put back, or empty
        auto Tie() { return std::tie(videoDriver, leftBehind); }
        bool operator==(const Reply &) const = default;
    };
    bool showSdlLog = false;
    bool putBackLeftBehind = true; // a layout that a killed test left
    auto Tie() { return std::tie(showSdlLog, putBackLeftBehind); }
    bool operator==(const Start &) const = default;
};

struct Stop {
    static constexpr const char *kName = "stop";
    using Reply = NoValues;
    auto Tie() { return std::tie(); }
    bool operator==(const Stop &) const = default;
};

struct List { // the displays' names, by index
    static constexpr const char *kName = "list";
    struct Reply {
        std::vector<std::string> names;
        auto Tie() { return std::tie(names); }
        bool operator==(const Reply &) const = default;
    };
    auto Tie() { return std::tie(); }
    bool operator==(const List &) const = default;
};

struct SetMode { // a new full-screen window `window` on display `display`
    static constexpr const char *kName = "setmode";
    using Reply = NoValues;
    long long window = 0;
    int display = 0;
    std::string description;
    int width = 0, height = 0, bpp = 0;
    auto Tie() { return std::tie(window, display, description, width, height, bpp); }
    bool operator==(const SetMode &) const = default;
};

struct Leave { // the window leaves full-screen; the desktop gets its mode back
    static constexpr const char *kName = "leave";
    using Reply = NoValues;
    long long window = 0;
    auto Tie() { return std::tie(window); }
    bool operator==(const Leave &) const = default;
};

struct Close { // the window goes
    static constexpr const char *kName = "close";
    using Reply = NoValues;
    long long window = 0;
    auto Tie() { return std::tie(window); }
    bool operator==(const Close &) const = default;
};

struct Context { // a new OpenGL context `context` on the window
    static constexpr const char *kName = "context";
    struct Reply {
        RendererReport renderer;
        int doubleBuffered = 0;
        int depthBits = 0;
        auto Tie() {
            return std::tie(renderer.renderer, renderer.vendor, renderer.accelerated,
                            doubleBuffered, depthBits);
        }
        bool operator==(const Reply &) const = default;
    };
    long long context = 0;
    long long window = 0;
    auto Tie() { return std::tie(context, window); }
    bool operator==(const Context &) const = default;
};

struct NoContext {
    static constexpr const char *kName = "nocontext";
    using Reply = NoValues;
    long long context = 0;
    auto Tie() { return std::tie(context); }
    bool operator==(const NoContext &) const = default;
};

struct Modes { // the full-screen modes of a display: "WxHxBITS@HZ"
    static constexpr const char *kName = "modes";
    struct Reply {
        std::vector<std::string> modes;
        auto Tie() { return std::tie(modes); }
        bool operator==(const Reply &) const = default;
    };
    int display = 0;
    auto Tie() { return std::tie(display); }
    bool operator==(const Modes &) const = default;
};

struct GlInfo { // the OpenGL driver on the desktop, without a mode switch
    static constexpr const char *kName = "glinfo";
    struct Reply {
        RendererReport renderer;
        std::string version; // GL_VERSION
        auto Tie() {
            return std::tie(renderer.renderer, renderer.vendor, version, renderer.accelerated);
        }
        bool operator==(const Reply &) const = default;
    };
    auto Tie() { return std::tie(); }
    bool operator==(const GlInfo &) const = default;
};

struct Sounds { // SDL's audio output devices; needs no video
    static constexpr const char *kName = "sounds";
    struct Reply {
        std::string audioDriver; // empty when SDL's audio does not start
        std::string error;       // why it does not start
        int count = 0;           // SDL's count: -1 when the driver cannot list its devices
        std::vector<std::string> names;
        auto Tie() { return std::tie(audioDriver, error, count, names); }
        bool operator==(const Reply &) const = default;
    };
    auto Tie() { return std::tie(); }
    bool operator==(const Sounds &) const = default;
};

using Request = std::variant<Hello, Start, Stop, List, SetMode, Leave, Close, Context, NoContext,
                             Modes, GlInfo, Sounds>;

// A request's reply: the outcome, and the values when it succeeded.
template <class R> struct Answer {
    Outcome outcome;
    typename R::Reply values{};
    bool operator==(const Answer &) const = default;
};

std::string NameOf(const Request &request);

std::string Encode(const Request &request);
std::optional<Request> DecodeRequest(const std::string &packet);

// A reply's packet; the decoder must be told which request it answers.
template <class R> std::string Encode(const Answer<R> &answer);
template <class R> std::optional<Answer<R>> Decode(const std::string &packet);
// The outcome alone, whatever request the packet answers.
std::optional<Outcome> DecodeOutcome(const std::string &packet);

} // namespace sdldx::video
