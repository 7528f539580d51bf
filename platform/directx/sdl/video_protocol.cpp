// Packing and unpacking the display helper's messages: each field is a 32-bit little-endian
// length followed by its bytes.
#include "platform/directx/sdl/video_protocol.h"

#include "platform/directx/ddraw.h"

#include <charconv>
#include <cstdint>

namespace sdldx::video {

std::string Encode(const Message &message) {
    std::string out;
    for (const std::string &field : message) {
        const auto n = static_cast<uint32_t>(field.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
        out += field;
    }
    return out;
}

std::optional<Message> Decode(const std::string &packet) {
    Message message;
    size_t at = 0;
    while (at < packet.size()) {
        if (packet.size() - at < 4)
            return std::nullopt;
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<uint32_t>(static_cast<unsigned char>(packet[at + i])) << (8 * i);
        at += 4;
        if (n > packet.size() - at)
            return std::nullopt;
        message.push_back(packet.substr(at, n));
        at += n;
    }
    return message;
}

Message Reply(HRESULT result, std::string detail, std::vector<std::string> values) {
    Message reply{Num(result), std::move(detail)};
    for (std::string &v : values)
        reply.push_back(std::move(v));
    return reply;
}

HRESULT ResultOf(const Message &reply) {
    return static_cast<HRESULT>(NumberAt(reply, 0, DDERR_GENERIC));
}

std::string DetailOf(const Message &reply) {
    return FieldAt(reply, 1);
}

std::string FieldAt(const Message &message, size_t index) {
    return index < message.size() ? message[index] : std::string();
}

long long NumberAt(const Message &message, size_t index, long long fallback) {
    return index < message.size() ? ToNum(message[index], fallback) : fallback;
}

std::string Num(long long value) {
    return std::to_string(value);
}

long long ToNum(const std::string &text, long long fallback) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

} // namespace sdldx::video
