// Packing and unpacking the display helper's messages. A packet is a list of fields, each a
// 32-bit little-endian length followed by its bytes. A request is its name and its fields in
// the order of its Tie(); a reply is the result, the cause and the detail, followed by the
// values when the result is a success. A list of texts can only be the last field.
#include "platform/directx/sdl/video_protocol.h"

#include <charconv>
#include <concepts>
#include <cstdint>

namespace sdldx::video {
namespace {

using Fields = std::vector<std::string>;

// The length goes out low byte first on a machine of either byte order. A Stop request has the
// single field "stop" and packs to eight bytes: 04 00 00 00, then the four letters. An empty field
// is four zero bytes, and an empty list an empty packet.
std::string Frame(const Fields &fields) {
    std::string out;
    for (const std::string &field : fields) {
        const auto n = static_cast<uint32_t>(field.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
        out += field;
    }
    return out;
}

std::optional<Fields> Unframe(const std::string &packet) {
    Fields fields;
    size_t at = 0;
    while (at < packet.size()) {
        // The position never passes the packet's end, so the subtraction cannot wrap; adding a
        // length read from the packet to the position could, where size_t has 32 bits.
        if (packet.size() - at < 4)
            return std::nullopt;
        uint32_t n = 0;
        // Without the unsigned char step a byte from 0x80 up would be sign-extended where char is
        // signed, and would set all the higher bits of the length.
        for (int i = 0; i < 4; ++i)
            n |= static_cast<uint32_t>(static_cast<unsigned char>(packet[at + i])) << (8 * i);
        at += 4;
        if (n > packet.size() - at)
            return std::nullopt;
        fields.push_back(packet.substr(at, n));
        at += n;
    }
    return fields;
}

void Put(Fields &out, const std::string &value) {
    out.push_back(value);
}
void Put(Fields &out, bool value) {
    out.push_back(value ? "1" : "0");
}
// A bool also satisfies std::integral, but the plain overload above wins for it as the better
// match.
template <std::integral T> void Put(Fields &out, T value) {
    out.push_back(std::to_string(value));
}
void Put(Fields &out, Cause cause) {
    Put(out, static_cast<int>(cause));
}
// No count is written, so the reader can only take everything that is left as the list.
void Put(Fields &out, const std::vector<std::string> &values) {
    out.insert(out.end(), values.begin(), values.end());
}

// Taken by value because Tie() is not const and hands out references to the members. The comma
// fold puts the fields in Tie() order, which GetAll() reads back in the same way.
template <class T> void PutAll(Fields &out, T message) {
    std::apply([&](auto &...field) { (Put(out, field), ...); }, message.Tie());
}

// Reads fields in order; any field missing or malformed spoils the whole message.
class Reader {
  public:
    // Only a reference to the fields is kept, so they must outlive the reader. Requests start at
    // 1, behind their name.
    explicit Reader(const Fields &fields, size_t at = 0) : fields_(fields), at_(at) {}

    void Get(std::string &value) {
        if (at_ >= fields_.size())
            ok_ = false;
        else
            value = fields_[at_++];
    }
    void Get(bool &value) {
        std::string text;
        Get(text);
        ok_ = ok_ && (text == "0" || text == "1");
        value = text == "1";
    }
    // The number must fill the whole field: "12x", " 5", "+5", an empty text or a value too large
    // for the type all spoil the message.
    template <std::integral T> void Get(T &value) {
        std::string text;
        Get(text);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        ok_ = ok_ && error == std::errc() && end == text.data() + text.size();
    }
    void Get(Cause &cause) {
        int n = 0;
        Get(n);
        ok_ = ok_ && n >= 0 && n < kCauseCount;
        cause = ok_ ? static_cast<Cause>(n) : Cause::Other;
    }
    // A missing list cannot be told from an empty one, so this never spoils the message.
    void Get(std::vector<std::string> &values) {
        values.assign(fields_.begin() + static_cast<std::ptrdiff_t>(at_), fields_.end());
        at_ = fields_.size();
    }

    template <class T> void GetAll(T &message) {
        std::apply([&](auto &...field) { (Get(field), ...); }, message.Tie());
    }
    // Fields left over count as an error too, so a message with more fields than its type has is
    // refused.
    bool Whole() const { return ok_ && at_ == fields_.size(); }

  private:
    const Fields &fields_;
    size_t at_;
    bool ok_ = true;
};

// Tries the request types in variant order until one has the packet's name. Once the name matches,
// bad fields end the search. The caller makes sure that there is a first field.
template <size_t I = 0> std::optional<Request> DecodeAs(const Fields &fields) {
    if constexpr (I == std::variant_size_v<Request>) {
        return std::nullopt;
    } else {
        using R = std::variant_alternative_t<I, Request>;
        if (fields.front() != R::kName)
            return DecodeAs<I + 1>(fields);
        R request;
        Reader reader(fields, 1);
        reader.GetAll(request);
        if (!reader.Whole())
            return std::nullopt;
        return Request(std::move(request));
    }
}

Outcome ReadOutcome(Reader &reader) {
    Outcome outcome;
    reader.Get(outcome.result);
    reader.Get(outcome.cause);
    reader.Get(outcome.detail);
    return outcome;
}

} // namespace

Outcome Fine(std::string detail) {
    return {0, Cause::None, std::move(detail)};
}

Outcome Failed(HRESULT result, Cause cause, std::string detail) {
    return {result, cause, std::move(detail)};
}

std::string NameOf(const Request &request) {
    return std::visit([](const auto &r) { return std::string(r.kName); }, request);
}

std::string Encode(const Request &request) {
    Fields fields{NameOf(request)};
    std::visit([&](const auto &r) { PutAll(fields, r); }, request);
    return Frame(fields);
}

std::optional<Request> DecodeRequest(const std::string &packet) {
    const std::optional<Fields> fields = Unframe(packet);
    if (!fields || fields->empty())
        return std::nullopt;
    return DecodeAs(*fields);
}

template <class R> std::string Encode(const Answer<R> &answer) {
    Fields fields;
    Put(fields, answer.outcome.result);
    Put(fields, answer.outcome.cause);
    Put(fields, answer.outcome.detail);
    if (answer.outcome.Ok())
        PutAll(fields, answer.values);
    return Frame(fields);
}

template <class R> std::optional<Answer<R>> Decode(const std::string &packet) {
    const std::optional<Fields> fields = Unframe(packet);
    if (!fields)
        return std::nullopt;
    Reader reader(*fields);
    Answer<R> answer;
    answer.outcome = ReadOutcome(reader);
    // A failed reply carries no values: they keep their defaults, and any field after the detail
    // makes the packet malformed.
    if (answer.outcome.Ok())
        reader.GetAll(answer.values);
    if (!reader.Whole())
        return std::nullopt;
    return answer;
}

std::optional<Outcome> DecodeOutcome(const std::string &packet) {
    const std::optional<Fields> fields = Unframe(packet);
    if (!fields || fields->size() < 3)
        return std::nullopt;
    // Only the first three fields are copied, so that Whole() holds however many values follow
    // them.
    const Fields head(fields->begin(), fields->begin() + 3);
    Reader reader(head);
    const Outcome outcome = ReadOutcome(reader);
    if (!reader.Whole())
        return std::nullopt;
    return outcome;
}

// The reply templates are defined in this file alone, so each request type needs its line here for
// other files to link against them.
#define KVN_REPLY_CODEC(R)                                                                         \
    template std::string Encode<R>(const Answer<R> &);                                             \
    template std::optional<Answer<R>> Decode<R>(const std::string &);
KVN_REPLY_CODEC(Hello)
KVN_REPLY_CODEC(Start)
KVN_REPLY_CODEC(Stop)
KVN_REPLY_CODEC(List)
KVN_REPLY_CODEC(SetMode)
KVN_REPLY_CODEC(Leave)
KVN_REPLY_CODEC(Close)
KVN_REPLY_CODEC(Context)
KVN_REPLY_CODEC(NoContext)
KVN_REPLY_CODEC(Modes)
KVN_REPLY_CODEC(GlInfo)
KVN_REPLY_CODEC(Sounds)
#undef KVN_REPLY_CODEC

} // namespace sdldx::video
