/*
 * Makes and checks short keyed hashes of texts, under a random key kept in a file that only the
 * user can read. Seal and Sealed both go through UserSealKey, which finds the private folder and
 * reads the key there, creating it first if needed. Nothing is cached, so each call goes back to
 * the file. A failure along the way travels up as an empty optional, which Sealed turns into
 * false.
 */
#include "platform/unix/seal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userseal {
namespace {

// b must stay within 1 to 63, as a 64-bit shift by 64 is undefined; the rounds use 13 to 32.
uint64_t Rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;
    void Round() {
        v0 += v1;
        v1 = Rotl(v1, 13);
        v1 ^= v0;
        v0 = Rotl(v0, 32);
        v2 += v3;
        v3 = Rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotl(v1, 17);
        v1 ^= v2;
        v2 = Rotl(v2, 32);
    }
    void Absorb(uint64_t m) {
        v3 ^= m;
        Round();
        Round();
        v0 ^= m;
    }
};

// Takes at most 8 bytes, and gives 0 for none. Building the value by shifts makes it independent
// of the machine's byte order and of alignment: bytes 01 02 give 0x0201.
uint64_t LittleEndian(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// A folder of this user's alone: made when missing, refused when it is a link, another's, or
// open to others.
bool OwnFolder(const std::string &path) {
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat s {};
    // lstat looks at a link itself, so a link to a good folder still fails S_ISDIR. Mode 0700
    // passes; 0750 leaves 050 under the mask and is refused.
    return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == geteuid() &&
           (s.st_mode & 077) == 0;
}

} // namespace

std::optional<std::string> PrivateFolder() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && OwnFolder(std::string(runtime) + "/korvane-setup"))
        return std::string(runtime) + "/korvane-setup";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::nullopt;
    const std::string cache = std::string(home) + "/.cache";
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (OwnFolder(cache + "/korvane-setup"))
        return cache + "/korvane-setup";
    return std::nullopt;
}

namespace {

std::optional<SealKey> ReadKey(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    SealKey key{};
    struct stat s {};
    // The checks use the open descriptor, so the file examined is the very one read, even if the
    // path is changed meanwhile.
    const bool ok = fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_uid == geteuid() &&
                    (s.st_mode & 077) == 0 && s.st_size == static_cast<off_t>(key.size()) &&
                    read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    close(fd);
    return ok ? std::optional<SealKey>(key) : std::nullopt;
}

} // namespace

uint64_t SipHash24(const SealKey &key, std::string_view data) {
    const uint64_t k0 = LittleEndian(key.data(), 8), k1 = LittleEndian(key.data() + 8, 8);
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
               k1 ^ 0x7465646279746573ull};
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    const size_t whole = data.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8)
        s.Absorb(LittleEndian(bytes + i, 8));
    // The last word holds the 0 to 7 left-over bytes, with the length's low byte on top. For 20
    // bytes, two whole words go first, then 4 bytes with 0x14 above them. It is absorbed even when
    // nothing is left over.
    s.Absorb(LittleEndian(bytes + whole, data.size() - whole) |
             (static_cast<uint64_t>(data.size() & 0xff) << 56));
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::optional<SealKey> UserSealKey() {
    const std::optional<std::string> folder = PrivateFolder();
    if (!folder)
        return std::nullopt;
    const std::string path = *folder + "/seal-key";
    if (std::optional<SealKey> key = ReadKey(path))
        return key;
    // A new key, put in place only where there is none yet: two copies starting together
    // end with the same one.
    SealKey key{};
    if (getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
        return std::nullopt;
    std::string temp = *folder + "/.seal-key.XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::nullopt;
    const bool written = fchmod(fd, 0600) == 0 &&
                         write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         fsync(fd) == 0;
    close(fd);
    // Unlike rename, link never replaces an existing file, and the key is fully written before it
    // gets its name. EEXIST means a key file is already there, which is kept even if ReadKey
    // refused it.
    if (written && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        unlink(temp.c_str());
        return std::nullopt;
    }
    unlink(temp.c_str());
    // Reads the file back, since the key in place may be another copy's and not the one generated
    // here.
    return ReadKey(path);
}

std::optional<std::string> Seal(std::string_view text) {
    const std::optional<SealKey> key = UserSealKey();
    if (!key)
        return std::nullopt;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(SipHash24(*key, text)));
    return std::string(hex);
}

bool Sealed(std::string_view text, std::string_view seal) {
    const std::optional<std::string> expected = Seal(text);
    if (!expected || seal.size() != expected->size())
        return false;
    // Gathers the differences of all characters without stopping early, so the time taken does not
    // tell where the first mismatch lies.
    unsigned char differ = 0;
    for (size_t i = 0; i < seal.size(); ++i)
        differ |= static_cast<unsigned char>(seal[i] ^ (*expected)[i]);
    return differ == 0;
}

} // namespace userseal
