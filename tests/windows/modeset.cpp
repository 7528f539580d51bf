// Another full-screen program, for the end-to-end tests: switches the screen to WIDTH x HEIGHT
// as a game does, says so, and holds the mode until it is killed.
//   modeset.exe WIDTH HEIGHT
// With --keep it makes WIDTH x HEIGHT the mode Wine keeps as the desktop's (what a reset puts
// back) without switching, says so and waits to be killed (Wine takes the screen's mode for the
// desktop's again when a program that changed the settings ends).
//   modeset.exe --keep WIDTH HEIGHT
// With --show it prints each display's current and registry mode as Wine reports them, and ends.
//   modeset.exe --show
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Show() {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0);
         ++i, device = DISPLAY_DEVICEW{}, device.cb = sizeof device) {
        DEVMODEW now{}, registry{};
        now.dmSize = registry.dmSize = sizeof(DEVMODEW);
        const bool haveNow =
            EnumDisplaySettingsExW(device.DeviceName, ENUM_CURRENT_SETTINGS, &now, 0);
        const bool haveRegistry =
            EnumDisplaySettingsExW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &registry, 0);
        std::printf("%ls flags %#lx current %s%lux%lu registry %s%lux%lu\n", device.DeviceName,
                    static_cast<unsigned long>(device.StateFlags), haveNow ? "" : "(none) ",
                    static_cast<unsigned long>(now.dmPelsWidth),
                    static_cast<unsigned long>(now.dmPelsHeight), haveRegistry ? "" : "(none) ",
                    static_cast<unsigned long>(registry.dmPelsWidth),
                    static_cast<unsigned long>(registry.dmPelsHeight));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--show") == 0)
        return Show();
    const bool keep = argc == 4 && std::strcmp(argv[1], "--keep") == 0;
    if (keep) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: modeset.exe [--keep] WIDTH HEIGHT | --show\n");
        return 2;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
    const LONG result = ChangeDisplaySettingsExW(
        nullptr, &mode, nullptr, keep ? CDS_UPDATEREGISTRY | CDS_NORESET : CDS_FULLSCREEN, nullptr);
    std::printf("%s %ld\n", result == DISP_CHANGE_SUCCESSFUL ? "switched" : "failed", result);
    std::fflush(stdout);
    if (result != DISP_CHANGE_SUCCESSFUL)
        return 1;
    Sleep(INFINITE);
    return 0;
}
