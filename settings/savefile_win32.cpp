// Saving and reading kvn.ini on Windows, by full path: a new file beside it renamed over it in
// one step, the file rewritten in place where the folder lets no new file be made or where the
// file has other names, and never in the Windows folder.
#include "settings.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

using Left = TSaveResult::Left;

// "what: the system's message for the error".
AnsiString Reason(const char *what, DWORD error) {
    char text[512] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    AnsiString message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "error %lu", static_cast<unsigned long>(error));
        message = code;
    }
    return AnsiString(what) + ": " + message;
}

TSaveResult Failed(AnsiString reason, Left left) {
    return {false, std::move(reason), left};
}

bool InUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// What the player can act on when another program holds the file open.
TSaveResult InUse() {
    return Failed("the file is in use by another program: close the game or the editor that "
                  "has it open, then press \"Fertig\" again",
                  Left::Previous);
}

// Names are the ANSI code page's bytes; the file calls take UTF-16, which has no MAX_PATH limit.
std::wstring Wide(std::string_view text) {
    if (text.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The full path of `path` against the current directory; empty, with the last error, if none.
std::wstring FullPath(const std::wstring &path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full;
    while (size != 0) {
        full.assign(size, L'\0');
        const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (n < size) {
            full.resize(n);
            return full;
        }
        size = n;
    }
    return {};
}

// The `\\?\` form of a full path: no length limit, and taken as it is.
std::wstring Extended(const std::wstring &full) {
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The folder part of a path, with its separator.
std::wstring FolderOf(const std::wstring &path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A folder as the system names it, for comparing: no `\\?\`, no separator at the end.
std::wstring Plain(std::wstring folder) {
    if (folder.rfind(L"\\\\?\\UNC\\", 0) == 0)
        folder = L"\\\\" + folder.substr(8);
    else if (folder.rfind(L"\\\\?\\", 0) == 0)
        folder = folder.substr(4);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

// The Windows folder or its system folder: never the game's. Wine starts a program in the
// Windows folder when the folder it was started in has too long a path for a current directory.
bool IsSystemFolder(const std::wstring &folder) {
    const std::wstring plain = Plain(folder);
    for (auto get : {GetWindowsDirectoryW, GetSystemDirectoryW}) {
        wchar_t dir[MAX_PATH + 1];
        const UINT n = get(dir, MAX_PATH + 1);
        if (n > 0 && n <= MAX_PATH && lstrcmpiW(plain.c_str(), Plain(dir).c_str()) == 0)
            return true;
    }
    return false;
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TSaveResult RefuseSystemFolder() {
    // Measured with Wine 8: a current directory of up to 258 characters is kept.
    return Failed(UnderWine() ? "this is the Windows folder, not the game's folder: Wine starts "
                                "programs here when the folder they are started in has a path "
                                "longer than 258 characters; move the game to a folder with a "
                                "shorter path and start setup.exe there"
                              : "this is a Windows system folder, not the game's folder: start "
                                "setup.exe in the game's folder",
                  Left::Untouched);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Up to `limit` bytes from the start of the file; on a read error, what arrived before it.
bool ReadUpTo(HANDLE file, size_t limit, std::string &out) {
    out.clear();
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    out.resize(limit);
    size_t got = 0;
    bool ok = true;
    while (got < limit) {
        DWORD n = 0;
        if (!ReadFile(file, out.data() + got, static_cast<DWORD>(limit - got), &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return ok;
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return h_; }
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        const bool closed = !ok() || CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE h_;
};

// The file an open handle reaches, in the `\\?\` form; empty where the system cannot say.
std::wstring FinalPath(HANDLE file) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, flags);
    std::wstring path;
    while (size != 0) {
        path.assign(size, L'\0');
        const DWORD n = GetFinalPathNameByHandleW(file, path.data(), size, flags);
        if (n < size) {
            path.resize(n);
            return Extended(path);
        }
        size = n;
    }
    return {};
}

// Whether another program holds the file open in a way that forbids replacing it.
bool HeldByAnother(const std::wstring &target) {
    Handle probe(CreateFileW(target.c_str(), DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe.ok() && InUseError(GetLastError());
}

// The attributes a new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside `target` with the bytes, read back, given `attributes` and renamed over
// `target` in one step. `error` is set when the new file cannot be made or cannot take the old
// one's place: there rewriting in place may still succeed. Every other failure is final.
TSaveResult ReplaceBeside(const std::wstring &target, std::string_view bytes, bool exists,
                          DWORD attributes, DWORD &error) {
    const Left untouched = exists ? Left::Previous : Left::Nothing;
    std::wstring temp;
    Handle file(INVALID_HANDLE_VALUE);
    for (unsigned attempt = 0; attempt < 100 && !file.ok(); ++attempt) {
        wchar_t name[64];
        std::swprintf(name, 64, L".kvn.ini.%lu.%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        temp = FolderOf(target) + name;
        file.Reset(CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok() && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file.ok()) {
        error = GetLastError();
        return Failed(Reason("cannot create a file in the folder", error), untouched);
    }
    auto fail = [&](const char *what, DWORD e) {
        file.Close();
        DeleteFileW(temp.c_str());
        return Failed(Reason(what, e), untouched);
    };
    if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get()))
        return fail("cannot write", GetLastError());
    std::string back;
    if (!ReadUpTo(file.get(), bytes.size() + 1, back))
        return fail("the new file cannot be read back", GetLastError());
    if (back != bytes)
        return fail("the new file reads back differently", ERROR_CRC);
    if (!file.Close())
        return fail("cannot write", GetLastError());
    if ((attributes & kKeptAttributes) &&
        !SetFileAttributesW(temp.c_str(), attributes & kKeptAttributes))
        return fail("cannot give the new file the old one's attributes", GetLastError());

    // A rename, which also Wine makes in one step (its ReplaceFile moves the old file away
    // first, and cannot with a relative name).
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileW(temp.c_str());
        return Failed(Reason("cannot replace the file", error), untouched);
    }
    return {};
}

// Rewrites the existing file in place; should a write fail, the bytes it overwrote are put back.
TSaveResult RewriteInPlace(const std::wstring &target, std::string_view bytes,
                           const AnsiString &besideReason) {
    Handle file(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        const DWORD e = GetLastError();
        if (InUseError(e))
            return InUse();
        return Failed(besideReason + "; " + Reason("cannot open the file for writing", e),
                      Left::Previous);
    }
    std::string before;
    if (!ReadUpTo(file.get(), MaxSettingsFileBytes + 1u, before))
        return Failed(Reason("cannot read the file before rewriting it", GetLastError()),
                      Left::Previous);
    auto rewind = [&] { return SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == 0; };
    if (!rewind() || !WriteAll(file.get(), bytes) || !SetEndOfFile(file.get())) {
        const DWORD e = GetLastError();
        const bool restored = rewind() && WriteAll(file.get(), before) && SetEndOfFile(file.get());
        return Failed(Reason("cannot write", e), restored ? Left::Previous : Left::Damaged);
    }
    if (!FlushFileBuffers(file.get()))
        return Failed(Reason("cannot write", GetLastError()), Left::Damaged);
    std::string back;
    if (!ReadUpTo(file.get(), bytes.size() + 1, back))
        return Failed(Reason("the file cannot be read back", GetLastError()), Left::Damaged);
    if (back != bytes)
        return Failed(Reason("the file reads back differently", ERROR_CRC), Left::Damaged);
    if (!file.Close())
        return Failed(Reason("cannot write", GetLastError()), Left::Damaged);
    return {};
}

} // namespace

TSaveResult SaveSettingsFile(const std::string &path, std::string_view bytes) {
    const std::wstring full = FullPath(Wide(path));
    if (full.empty())
        return Failed(Reason("cannot reach the file", GetLastError()), Left::Untouched);
    if (IsSystemFolder(FolderOf(full)))
        return RefuseSystemFolder();
    std::wstring target = Extended(full);

    DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return Failed(Reason("cannot reach the file", GetLastError()), Left::Untouched);
    const Left untouched = exists ? Left::Previous : Left::Nothing;

    if (bytes.size() > static_cast<size_t>(MaxSettingsFileBytes))
        return Failed(Reason("the settings are longer than start-up reads", ERROR_FILE_TOO_LARGE),
                      untouched);
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failed(Reason("cannot replace the file", ERROR_DIRECTORY), Left::Nothing);
    if (exists && (attributes & FILE_ATTRIBUTE_DEVICE))
        return Failed("cannot replace the file: it is not a regular file", Left::Untouched);

    // A link named kvn.ini is followed, so that it stays a link and the file it leads to gets
    // the settings: Wine shows a Unix symbolic link as a plain file, but names its target.
    DWORD links = 1;
    if (exists) {
        Handle file(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (file.ok() && GetFileInformationByHandle(file.get(), &info)) {
            links = info.nNumberOfLinks;
            attributes = info.dwFileAttributes;
            const std::wstring final = FinalPath(file.get());
            if (!final.empty())
                target = final;
        }
    }

    // A read-only file is made writable, so that this save and the next can replace it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return Failed(Reason("cannot make the file writable", GetLastError()), Left::Previous);

    // A file with other names (hard links) is rewritten in place, so that every name keeps
    // reading the settings.
    if (links > 1)
        return RewriteInPlace(target, bytes, "the file has other names (hard links)");
    DWORD besideError = 0;
    TSaveResult beside = ReplaceBeside(target, bytes, exists, attributes, besideError);
    if (beside.ok || besideError == 0 || !exists)
        return beside;
    if (HeldByAnother(target))
        return InUse();
    return RewriteInPlace(target, bytes, beside.reason);
}

bool ReadSettingsFile(const std::string &path, std::string &contents) {
    contents.clear();
    const std::wstring full = FullPath(Wide(path));
    if (full.empty() || IsSystemFolder(FolderOf(full)))
        return false;
    Handle file(CreateFileW(Extended(full).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    ReadUpTo(file.get(), MaxSettingsFileBytes, contents); // a read error: what arrived
    return true;
}
