// Display descriptions and stable GUIDs.
#include "platform/directx/sdl/naming.h"

#include <algorithm>
#include <set>

namespace sdldx {
namespace {

// all_of is true for an empty range, so an empty name counts as blank. "12" says nothing, but "1
// 2" passes both tests and is kept, because neither test accepts the mix.
bool SaysNothing(const std::string &name) {
    const bool blank =
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return c == ' '; });
    const bool number =
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    return blank || number;
}

// The caller gives the starting hash, so one text can yield two different 64-bit values from two
// starts.
uint64_t Fnv1a(std::string_view text, uint64_t hash) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Control characters would break the one-line entries of kvn.ini and of the device report.
std::string OneLine(std::string name) {
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
    return name;
}

} // namespace

std::vector<std::string> DisplayDescriptions(const std::vector<std::string> &names) {
    std::vector<std::string> readable;
    for (size_t i = 0; i < names.size(); ++i) {
        readable.push_back(
            OneLine(SaysNothing(names[i]) ? "Display " + std::to_string(i + 1) : names[i]));
    }
    // A later display never takes a name that an earlier one has, given or made up.
    std::set<std::string> taken;
    std::vector<std::string> out;
    // With "A", "A", "A (2)" the second "A" skips "A (2)", which a later display was given, and
    // becomes "A (3)"; the third keeps its name.
    for (const std::string &name : readable) {
        std::string unique = name;
        for (int n = 2; taken.count(unique) ||
                        (unique != name && std::count(readable.begin(), readable.end(), unique));
             ++n)
            unique = name + " (" + std::to_string(n) + ")";
        taken.insert(unique);
        out.push_back(unique);
    }
    return out;
}

GUID GuidFromText(std::string_view text) {
    const uint64_t a = Fnv1a(text, 0xcbf29ce484222325ull);
    // The second start is derived from the first hash, so b also depends on the text alone and the
    // GUID repeats from run to run.
    const uint64_t b = Fnv1a(text, a ^ 0x9e3779b97f4a7c15ull);
    GUID g{};
    g.Data1 = static_cast<uint32_t>(a >> 32);
    g.Data2 = static_cast<uint16_t>(a >> 16);
    // Version 5 and the RFC 4122 variant: a name-based GUID.
    g.Data3 = static_cast<uint16_t>((a & 0x0fff) | 0x5000);
    // Highest byte first: i = 0 takes bits 56 to 63 of b, i = 7 the lowest eight.
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(b >> (56 - 8 * i));
    // Overwrites the top two bits with binary 10, the variant mark, so this has to follow the
    // loop.
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3f) | 0x80);
    return g;
}

} // namespace sdldx
