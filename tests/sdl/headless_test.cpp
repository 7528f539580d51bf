// The SDL layer's parts that need no X server: the renderer judgement, display naming, SDL's
// dummy video and audio drivers, and a machine without sound. CMakeLists.txt sets SDL's
// drivers per suite.
#include "platform/directx/common/results.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/helper_path.h"
#include "platform/directx/sdl/naming.h"
#include "platform/directx/sdl/renderer.h"
#include "platform/directx/sdl/testing.h"
#include "platform/directx/sdl/video_protocol.h"
#include "platform/unix/seal.h"
#include "settings/settings.h"

#include <QWidget>

#include <SDL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// ---- the renderer judgement

TEST(RendererJudgement, SoftwareRasterisersAreNotHalAndHardwareIs) {
    struct Case {
        sdldx::RendererReport report;
        bool hardware;
        const char *reason; // a part of it
    };
    const Case cases[] = {
        // What Mesa reports on this machine, with and without the accelerated query.
        {{"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org", 0},
         false,
         "no hardware 3D renderer: llvmpipe is a software rasteriser"},
        {{"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org", -1},
         false,
         "llvmpipe is a software rasteriser"},
        {{"softpipe", "Mesa/X.org", -1}, false, "softpipe is a software rasteriser"},
        {{"Mesa X11 (swrast)", "Brian Paul", -1}, false, "swrast is a software rasteriser"},
        {{"Software Rasterizer", "Mesa Project", -1},
         false,
         "Software Rasterizer is a software rasteriser"},
        {{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", "Collabora Ltd", -1}, false, "llvmpipe"},
        // The driver's "not accelerated" holds even for a name we do not know.
        {{"Future CPU renderer", "Someone", 0},
         false,
         "Future CPU renderer from Someone is not accelerated"},
        // Hardware: by the driver's word, or by a name that is no known rasteriser.
        {{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", "AMD", 1},
         true,
         "hardware 3D renderer: AMD"},
        {{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel", -1},
         true,
         "hardware 3D renderer: Mesa Intel"},
        {{"NVIDIA GeForce GTX 1060/PCIe/SSE2", "NVIDIA Corporation", -1}, true, "NVIDIA GeForce"},
        // Nothing to go on: not taken for hardware.
        {{"", "", -1}, false, "does not name its renderer"},
    };
    for (const Case &c : cases) {
        const sdldx::RendererVerdict v = sdldx::JudgeRenderer(c.report);
        EXPECT_EQ(v.hardware, c.hardware) << c.report.renderer << " / " << c.report.accelerated;
        EXPECT_THAT(v.reason, HasSubstr(c.reason)) << c.report.renderer;
    }
}

// ---- display descriptions and GUIDs

TEST(DisplayNaming, DescriptionsAreReadableAndUnique) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> descriptions;
    };
    const Case cases[] = {
        {{"DELL U2415"}, {"DELL U2415"}},
        {{"screen", "screen"}, {"screen", "screen (2)"}},
        {{"a", "a (2)", "a"}, {"a", "a (2)", "a (3)"}},
        {{"0", "", "1"}, {"Display 1", "Display 2", "Display 3"}},
        {{"", "Display 1"}, {"Display 1", "Display 1 (2)"}},
        {{"odd\tname\n"}, {"odd name "}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sdldx::DisplayDescriptions(c.names), c.descriptions) << c.names.front();
}

// ---- seals of the marks on the X server

// SipHash-2-4 against the reference vectors (key 00..0f; messages 00..n-1).
TEST(Seals, SipHashGivesTheReferenceValues) {
    userseal::SealKey key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i);
    std::string message;
    for (int i = 0; i < 15; ++i)
        message.push_back(static_cast<char>(i));
    EXPECT_EQ(userseal::SipHash24(key, ""), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(userseal::SipHash24(key, message.substr(0, 8)), 0x93f5f5799a932462ull);
    EXPECT_EQ(userseal::SipHash24(key, message), 0xa129ca6149be45e5ull);
}

// The key is made once, kept where only the user can read it, and refused once others can.
TEST(Seals, TheKeyIsTheUsersAlone) {
    char folder[] = "/tmp/kvn-seal-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string home = folder;
    const char *oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", folder, 1);
    const std::optional<std::string> seal = userseal::Seal("layout");
    ASSERT_TRUE(seal);
    EXPECT_TRUE(userseal::Sealed("layout", *seal));
    EXPECT_FALSE(userseal::Sealed("layout ", *seal));
    EXPECT_FALSE(userseal::Sealed("layout", "0000000000000000"));
    const std::string key = home + "/.cache/korvane-setup/seal-key";
    struct stat s {};
    ASSERT_EQ(stat(key.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    EXPECT_EQ(userseal::Seal("layout"), seal) << "the same key on the next use";
    chmod(key.c_str(), 0644);
    EXPECT_FALSE(userseal::UserSealKey()) << "a key others can read proves nothing";
    chmod(key.c_str(), 0600);
    chmod((home + "/.cache/korvane-setup").c_str(), 0777);
    EXPECT_FALSE(userseal::UserSealKey()) << "a folder others can write to keeps no key";
    setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

// ---- the display helper's messages

namespace video = sdldx::video;

// A packet of the given fields, framed as the messages are (32-bit little-endian lengths).
std::string Packet(const std::vector<std::string> &fields) {
    std::string out;
    for (const std::string &f : fields) {
        const auto n = static_cast<uint32_t>(f.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
        out += f;
    }
    return out;
}

// Every request reads back as itself, names of any bytes included; a cut packet, a field too
// many or too few, a number that is none and an unknown name are refused, never read as
// another request.
TEST(HelperMessages, EveryRequestRoundTripsAndGarbleIsRefused) {
    const std::string anyBytes("a\0\r\xff \"x\"", 8);
    const std::vector<video::Request> requests = {
        video::Hello{"1.0.0/4"},
        video::Start{true, false},
        video::Stop{},
        video::List{},
        video::SetMode{7, 1, anyBytes, 640, 480, 16},
        video::Leave{7},
        video::Close{-1},
        video::Context{8, 7},
        video::NoContext{8},
        video::Modes{2},
        video::GlInfo{},
        video::Sounds{},
    };
    ASSERT_EQ(requests.size(), std::variant_size_v<video::Request>) << "one of each kind";
    for (const video::Request &request : requests) {
        const std::string packet = video::Encode(request);
        SCOPED_TRACE(video::NameOf(request));
        EXPECT_EQ(video::DecodeRequest(packet), request);
        EXPECT_FALSE(video::DecodeRequest(packet.substr(0, packet.size() - 1)));
        EXPECT_FALSE(video::DecodeRequest(packet + Packet({"1"}))) << "a field too many";
    }
    EXPECT_FALSE(video::DecodeRequest(""));
    const std::vector<std::vector<std::string>> garbled = {
        {"setmode", "7", "1", "DUMMY0", "640", "480"},               // a field short
        {"setmode", "7", "1", "DUMMY0", "640", "480x", "16"},        // not a number
        {"setmode", "7", "1", "DUMMY0", "640", "99999999999", "16"}, // out of range
        {"start", "yes"},                                            // not a flag
        {"modes", ""},
        {"frobnicate"},
        {""},
    };
    for (const std::vector<std::string> &fields : garbled)
        EXPECT_FALSE(video::DecodeRequest(Packet(fields))) << fields.front();
    EXPECT_FALSE(video::DecodeRequest(std::string("\xff\xff\xff\x7f", 4) + "x"))
        << "a length past the end";
}

template <class R> void ExpectRoundTrip(const video::Answer<R> &answer) {
    SCOPED_TRACE(R::kName);
    const std::string packet = video::Encode(answer);
    EXPECT_EQ(video::Decode<R>(packet), answer);
    EXPECT_EQ(video::DecodeOutcome(packet), answer.outcome);
    EXPECT_FALSE(video::Decode<R>(packet.substr(0, packet.size() - 1)));
}

// A reply carries its outcome, with the cause of a failure, and on success the request's
// values; a failure carries no values, so it reads the same whatever it answers.
TEST(HelperMessages, RepliesCarryTheirCauseAndValues) {
    const sdldx::RendererReport renderer{"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", 0};
    ExpectRoundTrip<video::Hello>({video::Fine(), {"1.0.0/4"}});
    ExpectRoundTrip<video::Start>({video::Fine(), {"x11", "put back (1024 x 768)"}});
    ExpectRoundTrip<video::List>({video::Fine(), {{"DUMMY0", "", std::string("\xfc\0", 2)}}});
    ExpectRoundTrip<video::List>({video::Fine(), {}});
    ExpectRoundTrip<video::Context>({video::Fine(), {renderer, 1, 24}});
    ExpectRoundTrip<video::GlInfo>({video::Fine(), {renderer, "4.5 (Compatibility Profile)"}});
    ExpectRoundTrip<video::Modes>({video::Fine(), {{"640x480x24@60", "800x600x24@60"}}});
    ExpectRoundTrip<video::SetMode>({video::Fine("640 x 480 full-screen")});
    ExpectRoundTrip<video::Sounds>(
        {video::Fine(), {"pulseaudio", "", 2, {"Studio Monitors", std::string("K\xfc\0", 3)}}});
    ExpectRoundTrip<video::Sounds>({video::Fine(), {"", "no such driver", 0, {}}});
    for (int c = 0; c < sdldx::kCauseCount; ++c) {
        const video::Outcome failure =
            video::Failed(DDERR_UNSUPPORTEDMODE, static_cast<sdldx::Cause>(c), "why");
        ExpectRoundTrip<video::SetMode>({failure});
        const std::string packet = video::Encode(video::Answer<video::Context>{failure});
        EXPECT_EQ(video::Decode<video::GlInfo>(packet), video::Answer<video::GlInfo>{failure});
    }

    const std::string result = std::to_string(DDERR_GENERIC);
    const std::string cause = std::to_string(static_cast<int>(sdldx::Cause::NoGlx));
    const std::vector<std::vector<std::string>> garbled = {
        {"0", "0", ""},                     // a success without the context's values
        {"0", "0", "", "r", "v", "1", "1"}, // one value short
        {result, cause},                    // no detail
        {result, cause, "why", "extra"},    // a failure with values
        {result, std::to_string(sdldx::kCauseCount), "why"}, // no such cause
        {result, "-1", "why"},
        {"E_FAIL", cause, "why"},
    };
    for (const std::vector<std::string> &fields : garbled)
        EXPECT_FALSE(video::Decode<video::Context>(Packet(fields)))
            << fields[0] << " " << fields[1];
    EXPECT_FALSE(video::DecodeOutcome(Packet({result, "99", "why"})));
    EXPECT_FALSE(video::DecodeOutcome(""));
}

// ---- where the display helper is taken from

// Each entry of the helper's path, the file and every folder above it, belongs to root or to
// the user, and only its owner may write to it; except a sticky folder of root's (/tmp), whose
// entry on the way belongs to root or to the user, so that no other writer can replace it.
TEST(HelperPath, EachEntryBelongsToRootOrTheUserAndOnlyTheOwnerWrites) {
    constexpr uid_t me = 1000;
    constexpr uid_t file = UINT_MAX; // no entry below: the case is the file itself
    struct Case {
        mode_t mode;
        uid_t owner;
        uid_t below;     // the owner of the entry in the folder on the way, or `file`
        const char *why; // empty: safe
    };
    const Case cases[] = {
        {S_IFREG | 0755, 0, file, ""},
        {S_IFREG | 0700, me, file, ""},
        {S_IFREG | 04755, me, file, ""},
        {S_IFDIR | 0755, 0, me, ""},
        {S_IFDIR | 0711, me, 0, ""},
        {S_IFREG | 0775, me, file, "can be written by its group (mode 0775)"},
        {S_IFREG | 0757, 0, file, "can be written by others (mode 0757)"},
        {S_IFREG | 01777, me, file, "can be written by others (mode 1777)"},
        {S_IFDIR | 0777, 0, me, "can be written by others (mode 0777)"},
        {S_IFDIR | 02775, me, me, "can be written by its group (mode 2775)"},
        // Sticky and root's: passed on the way to an entry of root's or the user's.
        {S_IFDIR | 01777, 0, me, ""},
        {S_IFDIR | 01777, 0, 0, ""},
        {S_IFDIR | 01775, 0, me, ""},
        {S_IFDIR | 01777, 0, 1001,
         "can be written by others (mode 1777), and the entry in it on the way belongs to user "
         "1001, neither root nor the user running the program (1000), who may replace it"},
        {S_IFDIR | 01770, 0, 1001, "can be written by its group (mode 1770), and the entry"},
        {S_IFDIR | 01777, me, me,
         "can be written by others (mode 1777) and belongs to user 1000: a sticky folder is "
         "passed only when it is root's"},
        {S_IFDIR | 01777, 1001, me, "belongs to user 1001, neither root nor"},
        {S_IFREG | 0755, 1001, file,
         "belongs to user 1001, neither root nor the user running the program (1000)"},
        {S_IFDIR | 0755, 1001, me, "belongs to user 1001"},
        {S_IFDIR | 0755, 0, file, "is not a regular file"},
        {S_IFREG | 0755, 0, me, "is not a folder"},
    };
    for (const Case &c : cases) {
        struct stat st {
        }, below{};
        st.st_mode = c.mode;
        st.st_uid = c.owner;
        below.st_mode = S_IFDIR | 0755;
        below.st_uid = c.below;
        const std::string why =
            sdldx::detail::UnsafeEntry(st, me, c.below == file ? nullptr : &below);
        if (*c.why)
            EXPECT_THAT(why, HasSubstr(c.why))
                << std::oct << c.mode << std::dec << " owner " << c.owner << " below " << c.below;
        else
            EXPECT_EQ(why, "") << std::oct << c.mode << std::dec << " owner " << c.owner
                               << " below " << c.below;
    }
}

// On the file system: the entry at fault is named, also when a link or ".." leads through it,
// and the path to run is the resolved one.
TEST(HelperPath, LinksAndDotDotAreResolvedBeforeTheCheck) {
    namespace fs = std::filesystem;
    // Beside this test program, in the build tree: the programs take their helper from there,
    // so every folder above it must pass.
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string base = fs::path(exe).parent_path().string() + "/helper-path.XXXXXX";
    ASSERT_TRUE(mkdtemp(base.data()));
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } remove{base};
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const uid_t me = geteuid();
    std::string resolved;
    for (const char *dir : {"/safe", "/open"})
        fs::create_directory(base + dir);
    ASSERT_EQ(chmod((base + "/open").c_str(), 0777), 0);
    for (const char *file : {"/safe/helper", "/open/helper"}) {
        std::ofstream(base + file) << "#!/bin/sh\n";
        ASSERT_EQ(chmod((base + file).c_str(), 0755), 0);
    }
    fs::create_symlink(base + "/open/helper", base + "/safe/link");

    ASSERT_EQ(sdldx::detail::UnsafePath(base + "/safe/helper", me, &resolved), "")
        << "the build tree's folders";
    EXPECT_EQ(sdldx::detail::UnsafePath(base + "/open/../safe/helper", me, &resolved), "");
    EXPECT_EQ(resolved, base + "/safe/helper");
    const std::string open = "the folder " + base + "/open can be written by others (mode 0777)";
    for (const char *path : {"/open/helper", "/safe/link", "/safe/../open/helper"}) {
        EXPECT_EQ(sdldx::detail::UnsafePath(base + path, me, &resolved), open) << path;
        EXPECT_EQ(resolved, base + "/open/helper") << path;
    }
    EXPECT_THAT(sdldx::detail::UnsafePath(base + "/safe/none", me, &resolved),
                HasSubstr("cannot resolve " + base + "/safe/none: No such file"));
}

// A folder under /tmp with a helper in it, both given to `owner` where this runs as root; as
// anyone else they stay the user's own. Removed at the end of the case.
class TmpFolder {
  public:
    TmpFolder(uid_t owner, mode_t mode) {
        char made[] = "/tmp/kvn-helper-path.XXXXXX";
        if (!mkdtemp(made))
            return;
        path = made;
        std::ofstream(path + "/helper") << "#!/bin/sh\n";
        ok = chmod((path + "/helper").c_str(), 0755) == 0 && chmod(path.c_str(), mode) == 0 &&
             (geteuid() != 0 || (chown((path + "/helper").c_str(), owner, -1) == 0 &&
                                 chown(path.c_str(), owner, -1) == 0));
    }
    ~TmpFolder() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
    bool ok = false;
};

// /tmp as it is on Debian: root's, writable by all, sticky.
bool TmpIsRootsStickyFolder() {
    struct stat tmp {};
    return stat("/tmp", &tmp) == 0 && tmp.st_uid == 0 && (tmp.st_mode & 01002) == 01002;
}

// A clone or a copy of the programs in a folder of the user's own under /tmp: the helper there
// is taken. Not so where the user's folder is itself open to others, sticky or not. As root the
// entries belong to `nobody`, for whom the path is checked.
TEST(HelperPath, AFolderOfTheUsersOwnUnderTmpPasses) {
    if (!TmpIsRootsStickyFolder())
        GTEST_SKIP() << "/tmp is not a sticky folder of root's here";
    const uid_t player = geteuid() == 0 ? 65534 : geteuid();
    const std::string owner = std::to_string(player);
    struct Case {
        mode_t mode;
        std::string why; // empty: safe
    };
    const Case cases[] = {
        {0755, ""},
        {0700, ""},
        {0777, "can be written by others (mode 0777)"},
        {0775, "can be written by its group (mode 0775)"},
        {01777, "can be written by others (mode 1777) and belongs to user " + owner +
                    ": a sticky folder is passed only when it is root's"},
    };
    for (const Case &c : cases) {
        const TmpFolder folder(player, c.mode);
        ASSERT_TRUE(folder.ok) << strerror(errno);
        std::string resolved;
        const std::string why =
            sdldx::detail::UnsafePath(folder.path + "/helper", player, &resolved);
        EXPECT_EQ(why, c.why.empty() ? "" : "the folder " + folder.path + " " + c.why)
            << std::oct << c.mode;
        EXPECT_EQ(resolved, folder.path + "/helper");
    }
}

// Another user's folder in /tmp: that user may replace what is in it, so the walk stops there.
TEST(HelperPath, AnotherUsersFolderUnderTmpIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    if (!TmpIsRootsStickyFolder())
        GTEST_SKIP() << "/tmp is not a sticky folder of root's here";
    const uid_t player = 65534, stranger = 65533;
    const TmpFolder folder(stranger, 0755);
    ASSERT_TRUE(folder.ok) << strerror(errno);
    ASSERT_EQ(chown((folder.path + "/helper").c_str(), player, -1), 0);
    std::string resolved;
    EXPECT_EQ(sdldx::detail::UnsafePath(folder.path + "/helper", player, &resolved),
              "the folder " + folder.path +
                  " belongs to user 65533, neither root nor the user running the program (65534)");
}

TEST(DisplayNaming, GuidsDependOnTheTextAlone) {
    const GUID a = sdldx::GuidFromText("display:screen (2)");
    EXPECT_EQ(a, sdldx::GuidFromText("display:screen (2)"));
    EXPECT_NE(a, sdldx::GuidFromText("display:screen (3)"));
    EXPECT_NE(a, sdldx::GuidFromText("display:Screen (2)"));
    EXPECT_EQ(a.Data3 >> 12, 5) << "a name-based GUID";
    EXPECT_EQ(dx::GuidText(GUID{0x0123ABCD, 0x4567, 0x89EF, {1, 2, 3, 4, 5, 6, 7, 0xFF}}),
              "{0123ABCD-4567-89EF-0102-0304050607FF}");
}

// ---- SDL's dummy video driver (SDL_VIDEODRIVER=dummy)

BOOL CollectDisplay(GUID *guid, LPSTR description, LPSTR, LPVOID context) {
    static_cast<std::vector<std::pair<bool, std::string>> *>(context)->push_back(
        {guid == nullptr, description});
    return DDENUMRET_OK;
}

TEST(DummyVideo, NamelessDisplayIsListedReadablyAndCtrlCStaysWithTheProgram) {
    std::vector<std::pair<bool, std::string>> displays;
    DirectDrawEnumerateA(CollectDisplay, &displays);
    ASSERT_EQ(displays.size(), 1u) << sdldx::LastDetail();
    EXPECT_TRUE(displays[0].first);
    EXPECT_EQ(displays[0].second, "Display 1"); // SDL calls it "0"

    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK) << sdldx::LastDetail();
    ASSERT_TRUE(sdldx::SdlRunning());
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, before.sa_handler) << "SDL must not take over Ctrl+C";

    QWidget window;
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DDERR_UNSUPPORTEDMODE);
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("no OpenGL on this display"));
    EXPECT_EQ(dd->Release(), 0u);
    EXPECT_FALSE(sdldx::SdlRunning());
}

// ---- sound

struct SoundEntry {
    std::optional<GUID> guid;
    std::string description;
    std::string module;
};

struct SoundEnumeration {
    std::vector<SoundEntry> entries;
    size_t stopAfter = 0;
};

BOOL CollectSound(GUID *guid, LPCSTR description, LPCSTR module, LPVOID context) {
    auto *e = static_cast<SoundEnumeration *>(context);
    e->entries.push_back({guid ? std::optional<GUID>(*guid) : std::nullopt, description, module});
    return e->stopAfter && e->entries.size() >= e->stopAfter ? FALSE : TRUE;
}

std::vector<SoundEntry> EnumerateSound(size_t stopAfter = 0) {
    SoundEnumeration e;
    e.stopAfter = stopAfter;
    EXPECT_EQ(DirectSoundEnumerateA(CollectSound, &e), DD_OK);
    EXPECT_FALSE(sdldx::SdlRunning()) << "SDL's audio is stopped after the enumeration";
    return e.entries;
}

// SDL_AUDIODRIVER=dummy: one output device.
TEST(DummyAudio, DefaultDeviceFirstWithANullGuidThenTheDeviceWithItsOwn) {
    const std::vector<SoundEntry> first = EnumerateSound();
    ASSERT_EQ(first.size(), 2u) << sdldx::LastDetail();
    EXPECT_FALSE(first[0].guid);
    ASSERT_TRUE(first[1].guid);
    EXPECT_EQ(first[1].description, "System audio output device"); // SDL's name for it
    EXPECT_EQ(first[1].module, "dummy");

    const std::vector<SoundEntry> second = EnumerateSound();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(*second[1].guid, *first[1].guid) << "the same GUID on every run";

    EXPECT_EQ(EnumerateSound(1).size(), 1u) << "FALSE from the callback stops the enumeration";
}

// SDL_AUDIODRIVER names a driver that does not exist: no sound at all.
TEST(NoAudio, NoEntryAtAllAndTheReasonIsGiven) {
    EXPECT_TRUE(EnumerateSound().empty());
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("no sound"));
}

// A failed audio start while this process holds SDL's video (the display work in process, on
// SDL's dummy driver): SDL stops with the last display object all the same. SDL 2.32 leaves
// its events started after the failed start, which the video's stop alone does not end.
TEST(NoAudio, SdlStopsWithTheLastDisplayObjectAfterAFailedAudioStart) {
    sdldx::testing::ResetBackend(); // the helper of an earlier case ends
    sdldx::testing::DisplayWorkInProcess(true);
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK) << sdldx::LastDetail();
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the display work runs in this process";

    SoundEnumeration e;
    EXPECT_EQ(DirectSoundEnumerateA(CollectSound, &e), DD_OK);
    EXPECT_TRUE(e.entries.empty());
    EXPECT_THAT(sdldx::LastDetail(), HasSubstr("no sound"));
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the display object still holds the video";

    EXPECT_EQ(dd->Release(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "SDL still runs without any object";
    EXPECT_FALSE(sdldx::SdlRunning());
    sdldx::testing::DisplayWorkInProcess(false);
    sdldx::testing::ResetBackend();
}

} // namespace
