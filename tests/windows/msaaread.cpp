// Reads the dialog as a screen reader on Windows does, through MSAA from another process: for
// each drop-down list and push button of the window with the given title, in the window's child
// order, the object that AccessibleObjectFromWindow(control, OBJID_CLIENT) gives (the one a focus
// event hands a screen reader), one line in UTF-8:
//   combo box "NAME" description "DESCRIPTION" help "HELP" selected "VALUE" (or selected -)
//   push button "NAME" shortcut "KEYS"
// Each control is read by its own window: Wine cannot walk down from the dialog's object.
// With --place, one line "corner L,T client WxH" instead: the window's outer top-left corner on
// the screen and the size of its client area, in the screen's own pixels: the reader declares
// itself aware of the resolution, as a screen reader does, since Windows (and Wine 10) scale what
// a program that is not aware of it is told to 96 pixels per inch.
//   msaaread.exe [--place] "Korvane Setup program"
#include "tests/windows/msaa.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Aware of each monitor's resolution where the system has the call for it (Windows 10 1703 and
// later take the first form, 1607 the second; Wine 10 has the call, Wine 8 not), else of the
// system's (Vista and later, Wine 8); before Vista nothing is scaled. Looked up at run time, so
// that one program runs on all of them. A process already declared aware keeps its awareness.
void BecomeDpiAware() {
    const HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32)
        return;
    using SetContext = BOOL(WINAPI *)(HANDLE);
    if (const auto set = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
            GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE.
        for (const INT_PTR context : {-4, -3}) {
            if (set(reinterpret_cast<HANDLE>(context)) || GetLastError() == ERROR_ACCESS_DENIED)
                return;
        }
    }
    using SetAware = BOOL(WINAPI *)();
    if (const auto set = reinterpret_cast<SetAware>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware"))))
        set();
}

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
    BecomeDpiAware();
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
