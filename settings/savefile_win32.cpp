// Saving kvn.ini on Windows: a new file beside it that replaces it in one step (ReplaceFile
// keeps the old file's attributes and security), the file rewritten in place where the folder
// lets no new file be made.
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

// The folder part of a path, with its separator; empty for a bare name.
std::string FolderOf(const std::string &path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// Up to `limit` bytes from the start of the file.
bool ReadUpTo(HANDLE file, size_t limit, std::string &out) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    out.resize(limit);
    size_t got = 0;
    while (got < limit) {
        DWORD n = 0;
        if (!ReadFile(file, out.data() + got, static_cast<DWORD>(limit - got), &n, nullptr))
            return false;
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got);
    return true;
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

// A new file beside `target` with the bytes, read back; it replaces `target` in one step.
// `error` is set when the new file cannot be made or cannot take the old one's place: there
// rewriting in place may still succeed. Every other failure is final.
TSaveResult ReplaceBeside(const std::string &target, std::string_view bytes, bool exists,
                          DWORD &error) {
    const Left untouched = exists ? Left::Previous : Left::Nothing;
    std::string temp;
    Handle file(INVALID_HANDLE_VALUE);
    for (unsigned attempt = 0; attempt < 100 && !file.ok(); ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".kvn.ini.%lu.%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        temp = FolderOf(target) + name;
        file.Reset(CreateFileA(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
        DeleteFileA(temp.c_str());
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

    const BOOL moved = exists ? ReplaceFileA(target.c_str(), temp.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        error = GetLastError();
        DeleteFileA(temp.c_str());
        return Failed(Reason("cannot replace the file", error), untouched);
    }
    return {};
}

// Rewrites the existing file in place; should a write fail, the bytes it overwrote are put back.
TSaveResult RewriteInPlace(const std::string &target, std::string_view bytes,
                           const AnsiString &besideReason) {
    Handle file(CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok())
        return Failed(besideReason + "; " +
                          Reason("cannot open the file for writing", GetLastError()),
                      Left::Previous);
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
    const DWORD attributes = GetFileAttributesA(path.c_str());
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

    // A read-only file is made writable, so that this save and the next can replace it.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return Failed(Reason("cannot make the file writable", GetLastError()), Left::Previous);

    DWORD besideError = 0;
    TSaveResult beside = ReplaceBeside(path, bytes, exists, besideError);
    if (beside.ok || besideError == 0 || !exists)
        return beside;
    return RewriteInPlace(path, bytes, beside.reason);
}
