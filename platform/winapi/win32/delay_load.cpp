// The loader of the DLLs that the program takes on their first call (cmake/delay-imports.cmake):
// it loads the DLL, looks the function up and writes it into the function's import slot, so
// that later calls go straight to it.
//
// The slots lie in the program's import section, and whether the linker makes that section
// writable is the linker's choice: binutils up to 2.43 does, 2.44 does not (Debian 13), and the
// toolchain's own loader then faults on its first write. This one makes the slot's page
// writable for the write itself and gives it back its protection, whatever the linker did.
#include <windows.h>

#include <delayimp.h>

#include <cstddef>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

template <class T> T *At(DWORD rva) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(&__ImageBase) + rva);
}

template <class T> void Store(T *slot, T value) {
    MEMORY_BASIC_INFORMATION page{};
    const bool writable = VirtualQuery(slot, &page, sizeof page) &&
                          (page.Protect & (PAGE_READWRITE | PAGE_WRITECOPY |
                                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY));
    DWORD old = 0;
    if (!writable && !VirtualProtect(slot, sizeof value, PAGE_READWRITE, &old))
        RaiseException(VcppException(ERROR_SEVERITY_ERROR, GetLastError()), 0, 0, nullptr);
    *slot = value;
    if (!writable) {
        DWORD ignored = 0;
        VirtualProtect(slot, sizeof value, old, &ignored);
    }
}

// What went wrong, as the toolchain's loader reports it: a structured exception with the
// descriptor and the name asked for.
[[noreturn]] void Fail(DWORD code, const ImgDelayDescr *descriptor, const char *dll,
                       const char *function, DWORD ordinal, HMODULE module) {
    DelayLoadInfo info{};
    info.cb = sizeof info;
    info.pidd = descriptor;
    info.szDll = dll;
    info.dlp.fImportByName = function != nullptr;
    if (function)
        info.dlp.szProcName = function;
    else
        info.dlp.dwOrdinal = ordinal;
    info.hmodCur = module;
    info.dwLastError = GetLastError();
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(&info);
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, code), 0, 1, &argument);
    ExitProcess(1); // not reached: the exception is not continuable
}

} // namespace

extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC *slot) {
    const char *dll = At<const char>(descriptor->rvaDLLName);
    HMODULE *handle = At<HMODULE>(descriptor->rvaHmod);
    FARPROC *slots = At<FARPROC>(descriptor->rvaIAT);
    const auto *names = At<const IMAGE_THUNK_DATA>(descriptor->rvaINT);
    const IMAGE_THUNK_DATA &name = names[slot - slots];

    const char *function = nullptr;
    DWORD ordinal = 0;
    if (IMAGE_SNAP_BY_ORDINAL(name.u1.Ordinal))
        ordinal = static_cast<DWORD>(IMAGE_ORDINAL(name.u1.Ordinal));
    else
        function = reinterpret_cast<const char *>(
            At<IMAGE_IMPORT_BY_NAME>(static_cast<DWORD>(name.u1.AddressOfData))->Name);

    HMODULE module = *handle;
    if (!module) {
        module = LoadLibraryA(dll);
        if (!module)
            Fail(ERROR_MOD_NOT_FOUND, descriptor, dll, function, ordinal, nullptr);
        Store(handle, module); // a second load by another thread meanwhile only counts twice
    }
    const FARPROC entry = GetProcAddress(module, function ? function : MAKEINTRESOURCEA(ordinal));
    if (!entry)
        Fail(ERROR_PROC_NOT_FOUND, descriptor, dll, function, ordinal, module);
    Store(slot, entry);
    return entry;
}
