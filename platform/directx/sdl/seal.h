// Seals that prove a mark on the X server was made by a program of ours run by this user: any
// X client may write a root-window property or own a selection, but only this user can read the
// key that makes a seal. The key is 16 random bytes in a file that only the user can reach
// ($XDG_RUNTIME_DIR/korvane-setup/seal-key, or ~/.cache/korvane-setup/seal-key), made at its
// first use. A seal is SipHash-2-4 of the text under that key, as 16 hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdldx {

using SealKey = std::array<uint8_t, 16>;

// SipHash-2-4 of `data` under `key`.
uint64_t SipHash24(const SealKey &key, std::string_view data);

// The user's key, made when there is none; none when no folder of the user's own can keep it
// (no HOME and no runtime folder, or one that others may write to).
std::optional<SealKey> UserSealKey();

// The seal of `text` under the user's key; none without a key.
std::optional<std::string> Seal(std::string_view text);
// Whether `seal` is the seal of `text` under the user's key.
bool Sealed(std::string_view text, std::string_view seal);

} // namespace sdldx
