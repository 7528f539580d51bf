// A second process for the Windows save tests.
//   save_child save       saves the new text as kvn.ini in the current directory, as "Fertig"
//                         does, and prints "saved" or "failed LEFT REASON" (status 0 or 1)
//   save_child hold FILE  opens FILE with no sharing, as a running game or an editor may,
//                         prints "held" and keeps it open until its input ends
#include "tests/windows/save_child.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "save") == 0) {
        const TSaveResult saved =
            SaveSettingsFile(SettingsFileName, testsupport::NewSettingsText());
        if (saved.ok)
            std::printf("saved\n");
        else
            std::printf("failed %d %s\n", static_cast<int>(saved.left), saved.reason.c_str());
        return saved.ok ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        const HANDLE held = CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::printf("cannot open: %lu\n", static_cast<unsigned long>(GetLastError()));
            return 1;
        }
        std::printf("held\n");
        std::fflush(stdout);
        char c;
        DWORD n;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
        }
        CloseHandle(held);
        return 0;
    }
    std::fprintf(stderr, "usage: save_child save | save_child hold FILE\n");
    return 2;
}
