// Reads the dialog as a screen reader on Windows does, through MSAA from another process: for
// each drop-down list and push button of the window with the given title, in the window's child
// order, the object that AccessibleObjectFromWindow(control, OBJID_CLIENT) gives (the one a focus
// event hands a screen reader), one line in UTF-8:
//   combo box "NAME" description "DESCRIPTION" help "HELP" selected "VALUE" (or selected -)
//   push button "NAME" shortcut "KEYS"
// Each control is read by its own window: Wine cannot walk down from the dialog's object.
// With --place, one line "corner L,T client WxH" instead: the window's outer top-left corner on
// the screen and the size of its client area, as Windows reports them.
//   msaaread.exe [--place] "Korvane Setup program"
#include "tests/windows/msaa.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK Collect(HWND child, LPARAM controls) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "ComboBox") == 0 || lstrcmpiA(cls, "Button") == 0)
        reinterpret_cast<std::vector<HWND> *>(controls)->push_back(child);
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    const bool place = argc == 3 && std::string(argv[1]) == "--place";
    if (argc != 2 && !place) {
        std::fprintf(stderr, "usage: msaaread [--place] TITLE\n");
        return 2;
    }
    const HWND dialog = FindWindowA(nullptr, argv[argc - 1]);
    if (!dialog) {
        std::fprintf(stderr, "msaaread: no window titled %s\n", argv[argc - 1]);
        return 1;
    }
    if (place) {
        RECT outer{}, client{};
        GetWindowRect(dialog, &outer);
        GetClientRect(dialog, &client);
        std::printf("corner %ld,%ld client %ldx%ld\n", static_cast<long>(outer.left),
                    static_cast<long>(outer.top), static_cast<long>(client.right),
                    static_cast<long>(client.bottom));
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<HWND> controls;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&controls));
    int status = 0;
    for (HWND control : controls) {
        HRESULT got = S_OK;
        IAccessible *object = msaa::ClientObject(control, &got);
        if (!object) {
            std::printf("no object (0x%08lx)\n", static_cast<unsigned long>(got));
            status = 1;
            continue;
        }
        const std::string role = msaa::Role(object);
        std::printf("%s \"%s\"", role.c_str(),
                    msaa::Text(object, &IAccessible::get_accName).c_str());
        if (role == "push button") {
            std::printf(" shortcut \"%s\"\n",
                        msaa::Text(object, &IAccessible::get_accKeyboardShortcut).c_str());
        } else {
            std::printf(" description \"%s\" help \"%s\"",
                        msaa::Text(object, &IAccessible::get_accDescription).c_str(),
                        msaa::Text(object, &IAccessible::get_accHelp).c_str());
            std::string value;
            if (msaa::Text(object, &IAccessible::get_accValue, &value) && !value.empty())
                std::printf(" selected \"%s\"\n", value.c_str());
            else
                std::printf(" selected -\n");
        }
        object->Release();
    }
    CoUninitialize();
    return status;
}
