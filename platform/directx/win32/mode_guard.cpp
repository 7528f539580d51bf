// The guard process that puts the display mode back under Wine after the program ends.
#include "platform/directx/win32/mode_guard.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr const char *kGuardArgument = "--put-display-mode-back-after";

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

bool IsDisplayModeGuard(int argc, char **argv, int &exitStatus) {
    if (argc != 3 || std::strcmp(argv[1], kGuardArgument) != 0)
        return false;
    exitStatus = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(argv[2], &end, 10);
    if (!end || *end || value == 0)
        return true;
    const HANDLE program = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    // Only a process handle handed down to us is waited for; anything else ends the guard.
    if (GetProcessId(program) == 0)
        return true;
    WaitForSingleObject(program, INFINITE);
    CloseHandle(program);
    // Unconditionally: just after the program's end the current mode may still read as the
    // desktop's although the screen is not there yet.
    ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    return true;
}

void StartDisplayModeGuard() {
    if (!UnderWine())
        return;
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;

    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0))
        return;

    // Only this one handle goes to the guard.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        CloseHandle(self);
        return;
    }
    if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self,
                                  sizeof self, nullptr, nullptr)) {
        std::wstring command =
            L"\"" + std::wstring(exe) + L"\" " +
            std::wstring(kGuardArgument, kGuardArgument + std::strlen(kGuardArgument)) + L" " +
            std::to_wstring(reinterpret_cast<uintptr_t>(self));
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE,
                           EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr, nullptr,
                           &startup.StartupInfo, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(self);
}
