// kvn.ini on Windows: saved and read back in binary, byte for byte in the ANSI code page; a new
// file renamed over the old one also for a relative name and under Wine, never a mix of both
// when the saving process is killed; long paths; a file in use by another program; never the
// Windows folder.
#include "settings/settings.h"
#include "tests/support/files.h"
#include "tests/windows/save_child.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using testsupport::NewSettingsText;
using testsupport::OldSettingsText;
using testsupport::ReadFile;
using testsupport::WriteFile;

std::wstring Wide(const std::string &text) {
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(n > 0 ? n : 0));
    return wide;
}

// Removes a folder and everything in it, also beyond MAX_PATH.
void RemoveTree(const std::wstring &dir) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((L"\\\\?\\" + dir + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW((L"\\\\?\\" + path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((L"\\\\?\\" + path).c_str());
            }
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW((L"\\\\?\\" + dir).c_str());
}

// The file's identity: a file renamed over the old one has a new one.
ULONGLONG FileId(const char *path) {
    const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

std::string Printable(const std::string &bytes) {
    std::string out;
    for (const char c : bytes)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// save_child.exe, built beside this test.
std::wstring ChildCommand(const std::wstring &arguments) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe(self, n);
    exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"save_child.exe";
    return L"\"" + exe + L"\" " + arguments;
}

// Each case in a new folder of its own, made the current one.
class WindowsSettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::string(base) + "kvn-" + info->name() + "-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(GetCurrentDirectoryA(sizeof old_, old_));
        ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
        SavedSettings = TSavedSettings{};
    }
    void TearDown() override {
        SetCurrentDirectoryA(old_);
        RemoveTree(Wide(dir_));
    }
    // Names in the folder other than kvn.ini and `also`: a save leaves none behind.
    int Strays(const std::string &also = "") const {
        int strays = 0;
        WIN32_FIND_DATAA found;
        const HANDLE h = FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        do {
            const std::string name = found.cFileName;
            strays += name != "." && name != ".." && name != "kvn.ini" && name != also;
        } while (FindNextFileA(h, &found));
        FindClose(h);
        return strays;
    }
    std::string dir_;
    char old_[MAX_PATH] = "";
};

// "Lautsprecher Küche [B2]" as DirectSound reports it in code page 1252: the ü is one byte.
const std::string kKitchen = "Lautsprecher K\xFC"
                             "che [B2]";

TEST_F(WindowsSettingsFile, SavesAndReadsBackAnsiBytesWithTheirLineEnds) {
    const std::string text = SettingsText("DirectDraw HAL", "640x480x32", kKitchen, 1, 0);
    ASSERT_TRUE(SaveSettingsFile(SettingsFileName, text).ok);
    EXPECT_EQ(ReadFile("kvn.ini"), text) << "written in binary: no line end is translated";
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "DirectDraw HAL");
    EXPECT_EQ(SavedSettings.ModeWidth, 640);
    EXPECT_EQ(SavedSettings.ModeDepth, 32);
    EXPECT_EQ(SavedSettings.SoundDriverName, kKitchen);
    EXPECT_EQ(SavedSettings.SamplingRate, 22050);
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, ReadOnlyFileIsReplacedAndLeftWritable) {
    WriteFile("kvn.ini", "old");
    ASSERT_TRUE(SetFileAttributesA("kvn.ini", FILE_ATTRIBUTE_READONLY));
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
    EXPECT_FALSE(GetFileAttributesA("kvn.ini") & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Strays(), 0);
}

// The relative name "Fertig" saves: a new file takes the old one's place (Wine's ReplaceFile
// cannot make its temporary name for a relative one, which left only rewriting in place).
TEST_F(WindowsSettingsFile, RelativeNameIsReplacedByANewFileKeepingItsAttributes) {
    WriteFile("kvn.ini", "old");
    ASSERT_TRUE(SetFileAttributesA("kvn.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const ULONGLONG before = FileId("kvn.ini");
    ASSERT_NE(before, 0u);
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
    EXPECT_NE(FileId("kvn.ini"), before) << "rewritten in place, not replaced";
    EXPECT_TRUE(GetFileAttributesA("kvn.ini") & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Strays(), 0);
}

// Every name of a file with hard links reads the new settings: it is rewritten in place.
TEST_F(WindowsSettingsFile, HardLinkedFileIsRewrittenForEveryName) {
    WriteFile("kvn.ini", "old");
    ASSERT_TRUE(CreateHardLinkA("other.ini", "kvn.ini", nullptr)) << GetLastError();
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
    EXPECT_EQ(ReadFile("other.ini"), "new");
    EXPECT_EQ(Strays("other.ini"), 0);
}

// save_child.exe as another program: its output through a pipe, its input kept open until
// Finish.
class Child {
  public:
    explicit Child(const std::wstring &arguments, const std::string &dir) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &input_, &inherit, 0) ||
            !CreatePipe(&output_, &childOut, &inherit, 0))
            return;
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = ChildCommand(arguments);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           Wide(dir).c_str(), &startup, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        }
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~Child() { Finish(); }
    bool running() const { return process_ != nullptr; }
    // The child's output up to its next line end.
    std::string Line() {
        std::string line;
        char c;
        DWORD n;
        while (::ReadFile(output_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r')
                line += c;
        return line;
    }
    // Ends its input and waits for it; its exit status.
    DWORD Finish() {
        DWORD status = ~0u;
        if (input_) {
            CloseHandle(input_);
            input_ = nullptr;
        }
        if (process_) {
            if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0)
                TerminateProcess(process_, 9);
            GetExitCodeProcess(process_, &status);
            CloseHandle(process_);
            process_ = nullptr;
        }
        if (output_) {
            CloseHandle(output_);
            output_ = nullptr;
        }
        return status;
    }

  private:
    HANDLE process_ = nullptr, input_ = nullptr, output_ = nullptr;
};

TEST_F(WindowsSettingsFile, FileHeldOpenByAnotherProgramIsReportedInUseAndKept) {
    WriteFile("kvn.ini", "previous");
    Child game(L"hold kvn.ini", dir_);
    ASSERT_TRUE(game.running());
    ASSERT_EQ(game.Line(), "held");
    const TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Previous) << saved.reason;
    EXPECT_EQ(saved.reason, "the file is in use by another program: close the game or the editor "
                            "that has it open, then press \"Fertig\" again");
    EXPECT_EQ(Strays(), 0);
    EXPECT_EQ(game.Finish(), 0u);
    EXPECT_EQ(ReadFile("kvn.ini"), "previous");

    // Closed, the next press saves.
    ASSERT_TRUE(SaveSettingsFile(SettingsFileName, "new").ok);
    EXPECT_EQ(ReadFile("kvn.ini"), "new");
}

TEST_F(WindowsSettingsFile, FolderInTheWayAndOverlongTextLoseNothing) {
    ASSERT_TRUE(CreateDirectoryA("kvn.ini", nullptr));
    TSaveResult saved = SaveSettingsFile(SettingsFileName, "new");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Nothing);
    ASSERT_TRUE(RemoveDirectoryA("kvn.ini"));

    WriteFile("kvn.ini", "previous");
    saved = SaveSettingsFile(SettingsFileName, std::string(MaxSettingsFileBytes + 1u, 'x'));
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Previous);
    EXPECT_EQ(ReadFile("kvn.ini"), "previous");
    EXPECT_EQ(Strays(), 0);
}

TEST_F(WindowsSettingsFile, MissingOrFolderGivesDefaults) {
    SavedSettings.SamplingRate = 7;
    ReadSettings();
    EXPECT_EQ(SavedSettings.SamplingRate, 0);
    ASSERT_TRUE(CreateDirectoryA("kvn.ini", nullptr));
    ReadSettings();
    EXPECT_EQ(SavedSettings.DisplayDriverName, "");
}

// Paths beyond MAX_PATH: a kvn.ini in a deep folder, and the longest current directory (258
// characters; the new file's name beside kvn.ini is longer still).
TEST_F(WindowsSettingsFile, LongPathsSaveAndReadBack) {
    std::string deep = dir_;
    while (deep.size() <= 300) {
        deep += "\\" + std::string(60, 'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(deep)).c_str(), nullptr)) << GetLastError();
    }
    const std::string file = deep + "\\kvn.ini";
    for (const std::string &text : {OldSettingsText(), NewSettingsText()}) {
        const TSaveResult saved = SaveSettingsFile(file, text);
        ASSERT_TRUE(saved.ok) << file.size() << " characters: " << saved.reason;
        std::string contents;
        ASSERT_TRUE(ReadSettingsFile(file, contents));
        EXPECT_EQ(contents, text);
    }

    const size_t longest = 258;
    ASSERT_LT(dir_.size() + 2, longest);
    const std::string folder = dir_ + "\\" + std::string(longest - dir_.size() - 1, 'c');
    ASSERT_EQ(folder.size(), longest);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str())) << GetLastError();
    for (const std::string &text : {OldSettingsText(), NewSettingsText()}) {
        const TSaveResult saved = SaveSettingsFile(SettingsFileName, text);
        ASSERT_TRUE(saved.ok) << saved.reason;
        ReadSettings();
        std::string contents;
        ASSERT_TRUE(ReadSettingsFile(SettingsFileName, contents));
        EXPECT_EQ(contents, text);
    }
    EXPECT_EQ(SavedSettings.DisplayDriverName, "DirectDraw HAL");
    EXPECT_EQ(SavedSettings.ModeDepth, 16);
}

// Wine starts a program in the Windows folder when the game's folder has too long a path: no
// kvn.ini is written there, nor one read from there, and the reason says what to do.
TEST_F(WindowsSettingsFile, WindowsFolderIsNeitherWrittenNorRead) {
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring there = std::wstring(windows) + L"\\kvn.ini";
    DeleteFileW(there.c_str());

    ASSERT_TRUE(SetCurrentDirectoryW(windows));
    TSaveResult saved = SaveSettingsFile(SettingsFileName, NewSettingsText());
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.left, TSaveResult::Left::Untouched);
    EXPECT_NE(saved.reason.find("not the game's folder"), std::string::npos) << saved.reason;
    EXPECT_EQ(GetFileAttributesW(there.c_str()), INVALID_FILE_ATTRIBUTES);
    saved = SaveSettingsFile(std::string(dir_.substr(0, 2)) + "\\WINDOWS\\kvn.ini", "x");
    EXPECT_FALSE(saved.ok) << "the folder's name in other case";
    EXPECT_EQ(GetFileAttributesW(there.c_str()), INVALID_FILE_ATTRIBUTES);
    char systemFile[MAX_PATH + 16];
    WideCharToMultiByte(CP_ACP, 0, system, -1, systemFile, MAX_PATH, nullptr, nullptr);
    saved = SaveSettingsFile(std::string(systemFile) + "\\kvn.ini", "x");
    EXPECT_FALSE(saved.ok) << "the system folder";

    // One an older version left there is not read either.
    const HANDLE planted = CreateFileW(there.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE) << GetLastError();
    const std::string text = OldSettingsText();
    DWORD written = 0;
    ::WriteFile(planted, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(planted);
    ReadSettings();
    DeleteFileW(there.c_str());
    EXPECT_EQ(SavedSettings.DisplayDriverName, "");
}

// ---- killed in the middle of a save

// The system calls that change files, at the bottom of every file function: the program's
// own calls and those inside the system's (ReplaceFile's steps, say) alike.
const char *const kFileCalls[] = {"NtCreateFile",         "NtOpenFile",         "NtWriteFile",
                                  "NtSetInformationFile", "NtFlushBuffersFile", "NtDeleteFile"};

// Runs save_child.exe with `arguments` in `dir` as its debugger, and kills it on entry to the
// n-th call of kFileCalls. The name of that call, or "" when the child ended by itself.
std::string RunKilledAtCall(const std::wstring &arguments, const std::string &dir, int n,
                            DWORD &status) {
    struct Breakpoint {
        BYTE *at;
        BYTE original;
        const char *name;
        bool set;
    };
    std::vector<Breakpoint> points;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    for (const char *name : kFileCalls) {
        auto *at = reinterpret_cast<BYTE *>(GetProcAddress(ntdll, name));
        bool seen = false;
        for (const Breakpoint &p : points)
            seen |= p.at == at;
        if (at && !seen)
            points.push_back({at, *at, name, false});
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = null;
    std::wstring command = ChildCommand(arguments);
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS,
                       nullptr, Wide(dir).c_str(), &startup, &child);
    CloseHandle(null);
    if (!started)
        return "(not started)";

    auto poke = [&](BYTE *at, BYTE value) {
        SIZE_T done = 0;
        const bool ok = WriteProcessMemory(child.hProcess, at, &value, 1, &done) && done == 1;
        FlushInstructionCache(child.hProcess, at, 1);
        return ok;
    };
    // Once the system's DLLs are mapped in the child (at the same place as here).
    auto arm = [&] {
        for (Breakpoint &p : points) {
            BYTE now = 0;
            SIZE_T done = 0;
            if (!p.set && ReadProcessMemory(child.hProcess, p.at, &now, 1, &done) && done == 1 &&
                now == p.original)
                p.set = poke(p.at, 0xCC);
        }
    };
    std::string killedIn;
    Breakpoint *stepping = nullptr;
    int hits = 0;
    for (bool ended = false; !ended;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 60000)) {
            TerminateProcess(child.hProcess, 9);
            killedIn = "(hung)";
            break;
        }
        DWORD reply = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            arm();
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD &record = event.u.Exception.ExceptionRecord;
            Breakpoint *hit = nullptr;
            for (Breakpoint &p : points)
                if (p.set && p.at == record.ExceptionAddress)
                    hit = &p;
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !hit) {
                arm(); // the loader's breakpoint
            } else if (record.ExceptionCode == EXCEPTION_BREAKPOINT) {
                if (++hits == n) {
                    killedIn = hit->name;
                    TerminateProcess(child.hProcess, 9);
                    break;
                }
                // Run the call's first instruction as it was, then set the breakpoint again.
                poke(hit->at, hit->original);
                const HANDLE thread =
                    OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
                CONTEXT context{};
                context.ContextFlags = CONTEXT_CONTROL;
                GetThreadContext(thread, &context);
#ifdef _WIN64
                context.Rip = reinterpret_cast<DWORD64>(hit->at);
#else
                context.Eip = reinterpret_cast<DWORD>(hit->at);
#endif
                context.EFlags |= 0x100; // one instruction
                SetThreadContext(thread, &context);
                CloseHandle(thread);
                stepping = hit;
            } else if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && stepping) {
                poke(stepping->at, 0xCC);
                stepping = nullptr;
            } else {
                reply = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            status = event.u.ExitProcess.dwExitCode;
            ended = true;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, reply);
    }
    WaitForSingleObject(child.hProcess, 30000);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return killedIn;
}

// The process that saves is killed on entry to each file system call in turn, from its start to
// its end: kvn.ini is always the whole old file or the whole new one. A kill between the write
// and the cut of an in-place rewrite would leave new bytes on the old tail; one inside Wine's
// ReplaceFile, after it has moved the old file away, no kvn.ini at all.
TEST_F(WindowsSettingsFile, KilledAtEveryFileCallTheSaveLeavesTheOldOrTheNewFile) {
    const std::string oldText = OldSettingsText(), newText = NewSettingsText();
    ASSERT_GT(oldText.size(), newText.size());
    ASSERT_TRUE(SetCurrentDirectoryA(old_)); // the folder is made anew for each run
    int leftOld = 0, leftNew = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 500) << "the save never ended by itself";
        RemoveTree(Wide(dir_));
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
        WriteFile(dir_ + "\\kvn.ini", oldText);
        DWORD status = ~0u;
        const std::string killedIn = RunKilledAtCall(L"save", dir_, n, status);
        ASSERT_NE(killedIn, "(not started)") << GetLastError();
        ASSERT_NE(killedIn, "(hung)");
        const std::string now = ReadFile(dir_ + "\\kvn.ini");
        if (killedIn.empty()) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(now, newText);
            EXPECT_EQ(Strays(), 0);
            break;
        }
        ASSERT_TRUE(now == oldText || now == newText)
            << "killed on entry to file call " << n << " (" << killedIn << "): kvn.ini is \""
            << Printable(now) << "\"";
        ++(now == newText ? leftNew : leftOld);
    }
    // Kills fell before the new file took the old one's place, and after.
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftNew, 0);
}

} // namespace
