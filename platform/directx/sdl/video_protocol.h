// The messages between the backend and the display helper process: one packet each, a list of
// byte strings. A request is the operation's name and its arguments; a reply is the result
// code, the plain-words detail and the operation's values.
#pragma once

#include "platform/directx/dxtypes.h"

#include <optional>
#include <string>
#include <vector>

namespace sdldx::video {

using Message = std::vector<std::string>;

// The first request, and the version of the messages both ends must speak.
inline constexpr const char *kHello = "hello"; // version -> version
#ifndef KVN_HELPER_PROTOCOL
#define KVN_HELPER_PROTOCOL KVN_VERSION "/3"
#endif
inline constexpr const char *kProtocolVersion = KVN_HELPER_PROTOCOL;

// How long the start of SDL's video waits for another program of ours to finish its tests
// on the same X display.
inline constexpr int kDisplayLockWaitMs = 30000;

// Operations of the display helper.
inline constexpr const char *kStart = "start";         // -> video driver, layout put back
inline constexpr const char *kStop = "stop";           //
inline constexpr const char *kList = "list";           // -> display names
inline constexpr const char *kSetMode = "setmode";     // window, display, description, w, h, bpp
inline constexpr const char *kLeave = "leave";         // window
inline constexpr const char *kClose = "close";         // window
inline constexpr const char *kContext = "context";     // context, window -> renderer report
inline constexpr const char *kNoContext = "nocontext"; // context
inline constexpr const char *kModes = "modes";         // display -> "WxHxBITS@HZ"...
inline constexpr const char *kGlInfo = "glinfo";       // -> renderer, vendor, version, accel

// The largest message; a local SOCK_SEQPACKET socket carries about 208 KiB in one packet
// here. A display list of many long names still fits.
inline constexpr size_t kMaxMessage = 128 * 1024;

std::string Encode(const Message &message);
std::optional<Message> Decode(const std::string &packet);

// Reply helpers.
Message Reply(HRESULT result, std::string detail, std::vector<std::string> values = {});
HRESULT ResultOf(const Message &reply);
std::string DetailOf(const Message &reply);

// Whole numbers in messages; anything else reads as the fallback.
std::string Num(long long value);
long long ToNum(const std::string &text, long long fallback = 0);

// The message's field at `index`: empty, or the fallback for a number, where the message is
// shorter.
std::string FieldAt(const Message &message, size_t index);
long long NumberAt(const Message &message, size_t index, long long fallback = 0);

} // namespace sdldx::video
