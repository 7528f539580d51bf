/*
 * Detects Wine by looking for functions that only its own ntdll and kernel32 export, and answers
 * the behaviour questions from that. The version is read and parsed on first use and kept for the
 * life of the process, so later questions cost no lookup. Host details and path conversion look
 * their export up at each call.
 */
#include "platform/wine/wine.h"

#include <windows.h>

namespace {

// Looks only in modules already loaded and loads none; a missing module or export gives null,
// which callers must test before calling.
template <class Function> Function Entry(const wchar_t *module, const char *name) {
    const HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<Function>(
                        reinterpret_cast<void (*)()>(GetProcAddress(handle, name)))
                  : nullptr;
}

struct Detected {
    bool running = false;
    std::string text;
    wine::Version version;
};

const Detected &Detect() {
    // Initialised once, even with several threads asking first; VersionText hands out a reference
    // into it.
    static const Detected detected = [] {
        Detected d;
        using GetVersion = const char *(CDECL *)();
        const auto get = Entry<GetVersion>(L"ntdll.dll", "wine_get_version");
        if (!get)
            return d;
        d.running = true;
        const char *text = get();
        d.text = text ? text : "";
        // "10.0", "9.0-rc3", "8.0.2": the leading numbers.
        const char *c = d.text.c_str();
        // Moves `c` past the digits it reads, so major must be read before minor: "9.0-rc3" gives
        // 9, then 0, and stops at the dash. Without a digit it gives 0.
        auto number = [&c] {
            int n = 0;
            while (*c >= '0' && *c <= '9')
                n = n * 10 + (*c++ - '0');
            return n;
        };
        d.version.major = number();
        if (*c == '.') {
            ++c;
            d.version.minor = number();
        }
        return d;
    }();
    return detected;
}

} // namespace

namespace wine {

bool Running() {
    return Detect().running;
}

const std::string &VersionText() {
    return Detect().text;
}

Version RunningVersion() {
    return Detect().version;
}

std::string VersionWithHost() {
    if (!Running())
        return {};
    std::string text = VersionText().empty() ? "(no version)" : VersionText();
    using GetHost = void(CDECL *)(const char **sysname, const char **release);
    if (const auto host = Entry<GetHost>(L"ntdll.dll", "wine_get_host_version")) {
        const char *sysname = nullptr, *release = nullptr;
        host(&sysname, &release);
        if (sysname && release)
            text += std::string(" on ") + sysname + " " + release;
    }
    return text;
}

bool KeepsTheModeOfAnEndedProgram() {
    return Running();
}

bool ShowsTheWindowOfAnExclusiveMode() {
    return Running();
}

bool MissesWindowManagerMinimising() {
    return Running();
}

bool DestroysTheWindowOfAFailedSwapchain() {
    return Running();
}

// Running() is needed here: on Windows the version is 0.0, which is also below 10.0.
bool LosesChildPaintingAfterOpenGL() {
    // Not measured between 8.0 and 10.0: the 9 releases are taken for 8.0's behaviour.
    return Running() && RunningVersion() < Version{10, 0};
}

bool LosesFormPaintingWhenExposed() {
    return Running() && RunningVersion() >= Version{10, 0};
}

bool StartsLongFoldersInTheWindowsFolder() {
    return Running();
}

std::wstring WindowsPathOf(const std::string &unixPath) {
    using ToDosName = WCHAR *(CDECL *)(const char *);
    const auto toDos = Entry<ToDosName>(L"kernel32.dll", "wine_get_dos_file_name");
    WCHAR *name = toDos ? toDos(unixPath.c_str()) : nullptr;
    if (!name)
        return {};
    std::wstring path(name);
    // The name is on the process heap and ours to free, once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

} // namespace wine
