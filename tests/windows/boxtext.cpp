// Prints the text of a message box with the given title, as another program on the desktop
// reads it; status 1 while there is none.
//   boxtext.exe "Korvane Setup program"
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    const char *title;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
    auto *search = reinterpret_cast<Search *>(data);
    char cls[64] = "", title[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (std::string(cls) == "#32770" && std::string(title) == search->title &&
        IsWindowVisible(window)) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0) {
        char text[4096] = "";
        GetWindowTextA(child, text, sizeof text);
        if (text[0])
            std::printf("%s\n", text);
    }
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: boxtext TITLE\n");
        return 2;
    }
    Search search{argv[1], nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (!search.box)
        return 1;
    EnumChildWindows(search.box, PrintText, 0);
    return 0;
}
