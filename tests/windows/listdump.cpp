// Prints what the dialog's lists show, as another program on the same desktop reads them: for
// each drop-down list of the window with the given title, in the window's child order, one line
// "list N [selected S] [disabled]" and one line per entry. Bytes outside printable ASCII are
// written as \xHH, so that the entries' exact bytes can be compared. With --pick, entry INDEX
// of list N is chosen instead, and the dialog told as a list tells it of a player's pick (also of
// the entry already chosen, which the keyboard cannot pick again in a list of one entry).
//   listdump.exe "Korvane Setup program"
//   listdump.exe "Korvane Setup program" --pick N INDEX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Escaped(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

BOOL CALLBACK Collect(HWND child, LPARAM lists) {
    char cls[64] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "ComboBox") == 0)
        reinterpret_cast<std::vector<HWND> *>(lists)->push_back(child);
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    const bool pick = argc == 5 && std::string(argv[2]) == "--pick";
    if (argc != 2 && !pick) {
        std::fprintf(stderr, "usage: listdump TITLE [--pick N INDEX]\n");
        return 2;
    }
    const HWND dialog = FindWindowA(nullptr, argv[1]);
    if (!dialog) {
        std::fprintf(stderr, "listdump: no window titled %s\n", argv[1]);
        return 1;
    }
    std::vector<HWND> lists;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&lists));
    if (pick) {
        const size_t n = std::strtoul(argv[3], nullptr, 10);
        if (n < 1 || n > lists.size()) {
            std::fprintf(stderr, "listdump: no list %s\n", argv[3]);
            return 1;
        }
        const HWND list = lists[n - 1];
        SendMessageA(list, CB_SETCURSEL, std::strtoul(argv[4], nullptr, 10), 0);
        // Posted: the dialog's handler may test displays for a while.
        PostMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        return 0;
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        const HWND list = lists[i];
        const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
        const LRESULT selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
        std::printf("list %zu selected %ld%s\n", i + 1, static_cast<long>(selected),
                    IsWindowEnabled(list) ? "" : " disabled");
        for (LRESULT k = 0; k < count; ++k) {
            // Wide across processes (Wine passes only the wide form intact), then into the
            // code page as an A function would give it.
            const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, k, 0);
            std::wstring wide(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
            SendMessageW(list, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(wide.data()));
            wide.resize(std::char_traits<wchar_t>::length(wide.c_str()));
            std::string text(wide.size() * 2 + 1, '\0');
            const int n =
                WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()),
                                    text.data(), static_cast<int>(text.size()), nullptr, nullptr);
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
            std::printf("  %s\n", Escaped(text).c_str());
        }
    }
    return 0;
}
