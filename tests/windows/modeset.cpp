// Another full-screen program, for the end-to-end tests: switches the screen to WIDTH x HEIGHT
// as a game does, says so, and holds the mode until it is killed.
//   modeset.exe WIDTH HEIGHT
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modeset.exe WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr);
    std::printf("%s %ld\n", result == DISP_CHANGE_SUCCESSFUL ? "switched" : "failed", result);
    std::fflush(stdout);
    if (result != DISP_CHANGE_SUCCESSFUL)
        return 1;
    Sleep(INFINITE);
    return 0;
}
