// Seals that prove a mark on the X server was made by a program of ours run by this user: any
// X client may write a window property or own a selection, but only this user can read the
// key that makes a seal. The key is 16 random bytes in the user's private folder
// ($XDG_RUNTIME_DIR/korvane-setup/seal-key, or ~/.cache/korvane-setup/seal-key), made at its
// first use. A seal is SipHash-2-4 of the text under that key, as 16 hex digits.
//
// Used by the display tests' lock and layout record (the SDL layer) and by the one-copy rule
// (the Qt window-system layer); it needs nothing but the C library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace userseal {

using SealKey = std::array<uint8_t, 16>;

// The user's private folder: $XDG_RUNTIME_DIR/korvane-setup, or ~/.cache/korvane-setup where
// there is no runtime folder; made when missing. None when neither is a folder of the user's
// own that others can neither read nor write (a link, another's folder, one open to others).
std::optional<std::string> PrivateFolder();

// SipHash-2-4 of `data` under `key`.
uint64_t SipHash24(const SealKey &key, std::string_view data);

// The user's key, made when there is none; none when no folder of the user's own can keep it
// (no HOME and no runtime folder, or one that others may write to).
std::optional<SealKey> UserSealKey();

// The seal of `text` under the user's key; none without a key.
std::optional<std::string> Seal(std::string_view text);
// Whether `seal` is the seal of `text` under the user's key.
bool Sealed(std::string_view text, std::string_view seal);

} // namespace userseal
