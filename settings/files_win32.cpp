// The file calls of the settings file on Windows: full paths in the `\\?\` form (no MAX_PATH
// limit), links followed where the system names their target, attributes kept, a file held open
// by another program told apart, and never the Windows folder.
#include "files.h"

#include "platform/wine/wine.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace settings::files {

struct Target {
    std::wstring path;    // `\\?\` form
    DWORD attributes = 0; // as found, when the file exists
};

struct File {
    File(HANDLE h, std::wstring n) : handle(h), name(std::move(n)) {}
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
};

const Error kTooLarge = ERROR_FILE_TOO_LARGE;
const Error kIsFolder = ERROR_DIRECTORY;
const Error kReadsBackWrong = ERROR_CRC;

Error LastError() {
    return GetLastError();
}

// "what: the system's message for the error".
AnsiString Reason(const char *what, Error error) {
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

bool HeldOpen(Error error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

namespace {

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

TSaveResult RefuseSystemFolder() {
    // A current directory of up to 258 characters is kept (wine.long-folder).
    return {false,
            wine::StartsLongFoldersInTheWindowsFolder()
                ? "this is the Windows folder, not the game's folder: Wine starts "
                  "programs here when the folder they are started in has a path "
                  "longer than 258 characters; move the game to a folder with a "
                  "shorter path and start setup.exe there"
                : "this is a Windows system folder, not the game's folder: start "
                  "setup.exe in the game's folder",
            TSaveResult::Left::Untouched};
}

// The full path of a settings file to use, or empty where there is none or it lies in the
// Windows folder (`*refused`).
std::wstring UsablePath(const std::string &path, bool *refused) {
    *refused = false;
    const std::wstring full = FullPath(Wide(path));
    if (full.empty())
        return {};
    if (IsSystemFolder(FolderOf(full))) {
        *refused = true;
        return {};
    }
    return full;
}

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

FilePtr Opened(HANDLE handle, std::wstring name) {
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_shared<File>(handle, std::move(name));
}

bool Rewind(File &file) {
    return SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN) == 0;
}

// The attributes a new file takes over from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

std::optional<TSaveResult> Inspect(const std::string &path, Inspection &found) {
    using Left = TSaveResult::Left;
    bool refused = false;
    const std::wstring full = UsablePath(path, &refused);
    if (refused)
        return RefuseSystemFolder();
    if (full.empty())
        return TSaveResult{false, Reason("cannot reach the file", GetLastError()), Left::Untouched};
    auto target = std::make_shared<Target>();
    target->path = Extended(full);
    target->attributes = GetFileAttributesW(target->path.c_str());
    if (target->attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return TSaveResult{false, Reason("cannot reach the file", GetLastError()),
                               Left::Untouched};
        found.kind = Inspection::Kind::Missing;
        target->attributes = 0;
    } else if (target->attributes & FILE_ATTRIBUTE_DIRECTORY) {
        found.kind = Inspection::Kind::Folder;
    } else if (target->attributes & FILE_ATTRIBUTE_DEVICE) {
        found.kind = Inspection::Kind::Other;
    } else {
        found.kind = Inspection::Kind::Regular;
        // A link named kvn.ini is followed, so that it stays a link and the file it leads to
        // gets the settings: Wine shows a Unix symbolic link as a plain file, but names its
        // target.
        const HANDLE file =
            CreateFileW(target->path.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
            found.links = info.nNumberOfLinks;
            target->attributes = info.dwFileAttributes;
            const std::wstring final = FinalPath(file);
            if (!final.empty())
                target->path = final;
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    found.target = target;
    return std::nullopt;
}

std::optional<Refusal> Prepare(const Inspection &found) {
    const Target &target = *found.target;
    if ((target.attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesW(target.path.c_str(),
                            target.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return Refusal{"cannot make the file writable", GetLastError()};
    return std::nullopt;
}

bool HeldByAnother(const Target &target) {
    const HANDLE probe = CreateFileW(target.path.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return HeldOpen(GetLastError());
}

FilePtr CreateBeside(const Target &target) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        std::swprintf(name, 64, L".kvn.ini.%lu.%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        const std::wstring temp = FolderOf(target.path) + name;
        const HANDLE file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return Opened(file, temp);
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    return nullptr;
}

std::optional<Refusal> BeforeWriting(File &, const Inspection *, bool, bool *) {
    return std::nullopt; // no owner to keep; the attributes are set by name once it is closed
}

std::optional<Refusal> AfterClosing(File &file, const Inspection *old) {
    const DWORD attributes = old ? old->target->attributes & kKeptAttributes : 0;
    if (attributes && !SetFileAttributesW(file.name.c_str(), attributes))
        return Refusal{"cannot give the new file the old one's attributes", GetLastError()};
    return std::nullopt;
}

// A rename, which also Wine makes in one step (its ReplaceFile moves the old file away first,
// and cannot with a relative name).
bool ReplaceTarget(File &file, const Target &target) {
    if (!MoveFileExW(file.name.c_str(), target.path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    file.name.clear();
    return true;
}

void Discard(File &file) {
    const DWORD error = GetLastError();
    if (file.handle != INVALID_HANDLE_VALUE)
        CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
    if (!file.name.empty())
        DeleteFileW(file.name.c_str());
    SetLastError(error);
}

FilePtr OpenForRewrite(const Target &target, const Inspection &) {
    return Opened(CreateFileW(target.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  target.path);
}

bool EnsureRoom(File &, std::uint64_t) {
    return true; // a failed write is undone instead
}

bool SizeOf(File &file, std::uint64_t &size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(file.handle, &n))
        return false;
    size = static_cast<std::uint64_t>(n.QuadPart);
    return true;
}

FilePtr OpenForReading(const std::string &path) {
    bool refused = false;
    const std::wstring full = UsablePath(path, &refused);
    if (full.empty())
        return nullptr;
    FilePtr file = Opened(CreateFileW(Extended(full).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                          full);
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || GetFileType(file->handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file->handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    return file;
}

bool WriteFromStart(File &file, std::string_view bytes) {
    if (!Rewind(file))
        return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(file.handle, bytes.data(), chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool Truncate(File &file, std::uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file.handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(file.handle);
}

bool Flush(File &file) {
    return FlushFileBuffers(file.handle);
}

// On a read error, what arrived before it.
bool ReadBack(File &file, size_t limit, std::string &out) {
    out.clear();
    if (!Rewind(file))
        return false;
    out.resize(limit);
    size_t got = 0;
    bool ok = true;
    while (got < limit) {
        DWORD n = 0;
        if (!ReadFile(file.handle, out.data() + got, static_cast<DWORD>(limit - got), &n,
                      nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    const DWORD error = GetLastError();
    out.resize(got);
    SetLastError(error);
    return ok;
}

bool Close(File &file) {
    const HANDLE handle = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle);
}

} // namespace settings::files
