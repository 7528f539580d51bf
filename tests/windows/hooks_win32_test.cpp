// Window hooks: the order in which hooks and the window's own procedure see a message, hooks
// removed in any order or while a message passes, messages sent from inside a hook, a procedure
// installed over ours, destruction, and an ANSI window's texts.
#include "platform/winapi/win32/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr UINT kProbe = WM_APP + 1;  // every hook and the window log it
constexpr UINT kNested = WM_APP + 2; // the first hook sends kProbe from inside it

std::string calls; // what saw the messages, in order

LRESULT CALLBACK Own(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe || message == kNested) {
        calls += "own ";
        return 7;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK OwnA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Logs its name (the data) and passes the message on; id 1 answers kProbe itself when data
// says "stop", id 2 sends kProbe to the window when it sees kNested.
LRESULT Logging(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                DWORD_PTR data) {
    const std::string name = reinterpret_cast<const char *>(data);
    if (message == kProbe || message == kNested || message == WM_NCDESTROY)
        calls.append(name).append(" ");
    if (message == kProbe && name == "stop")
        return 3;
    if (message == kNested && id == 2)
        calls.append("[").append(std::to_string(SendMessageW(window, kProbe, 0, 0))).append("] ");
    return winapi::CallNextHook(window, message, wParam, lParam);
}

// Removes itself (data: the window) the first time it sees kProbe.
LRESULT Once(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    if (message == kProbe) {
        calls += "once ";
        EXPECT_TRUE(winapi::RemoveHook(window, Once, id));
    }
    return winapi::CallNextHook(window, message, wParam, lParam);
}

// Adds the logging hook "late" the first time it sees kProbe.
LRESULT Adding(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == kProbe && calls.empty()) {
        calls += "adding ";
        winapi::AddHook(window, Logging, 9, reinterpret_cast<DWORD_PTR>("late"));
    }
    return winapi::CallNextHook(window, message, wParam, lParam);
}

DWORD_PTR Named(const char *name) {
    return reinterpret_cast<DWORD_PTR>(name);
}

class Hooks : public testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        WNDCLASSW c{};
        c.lpfnWndProc = Own;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"KorvaneHooksTest";
        RegisterClassW(&c);
        window_ = CreateWindowExW(0, c.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  c.hInstance, nullptr);
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        if (IsWindow(window_))
            DestroyWindow(window_);
    }
    std::string Probe() {
        calls.clear();
        const LRESULT result = SendMessageW(window_, kProbe, 0, 0);
        return std::string(calls).append("= ").append(std::to_string(result));
    }
    WNDPROC Proc() const {
        return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC));
    }
    HWND window_ = nullptr;
};

TEST_F(Hooks, NewestFirstThenTheWindowsOwnProcedure) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    EXPECT_EQ(Probe(), "b a own = 7");
    // The same function and id again: new data, not a second hook.
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("A")));
    EXPECT_EQ(Probe(), "b A own = 7");
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 3, Named("stop")));
    EXPECT_EQ(Probe(), "stop = 3") << "a hook that answers ends the message there";
}

TEST_F(Hooks, RemovedInAnyOrderTheWindowGetsItsProcedureBack) {
    const WNDPROC own = Proc();
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 3, Named("c")));
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 2));
    EXPECT_EQ(Probe(), "c a own = 7");
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 3));
    EXPECT_FALSE(winapi::RemoveHook(window_, Logging, 3)) << "removed twice";
    EXPECT_EQ(Probe(), "a own = 7");
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 1));
    EXPECT_EQ(Proc(), own);
    EXPECT_EQ(Probe(), "own = 7");
}

TEST_F(Hooks, AMessageSentFromInsideAHookPassesEveryHookAgain) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 3, Named("c")));
    calls.clear();
    EXPECT_EQ(SendMessageW(window_, kNested, 0, 0), 7);
    EXPECT_EQ(calls, "c b [c b a own 7] a own ");
}

TEST_F(Hooks, HooksRemovedOrAddedWhileAMessagePasses) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    ASSERT_TRUE(winapi::AddHook(window_, Once, 1, 0));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    EXPECT_EQ(Probe(), "b once a own = 7");
    EXPECT_EQ(Probe(), "b a own = 7");

    ASSERT_TRUE(winapi::RemoveHook(window_, Logging, 1));
    ASSERT_TRUE(winapi::RemoveHook(window_, Logging, 2));
    ASSERT_TRUE(winapi::AddHook(window_, Adding, 1, 0));
    calls.clear();
    EXPECT_EQ(SendMessageW(window_, kProbe, 0, 0), 7);
    EXPECT_EQ(calls, "adding own ") << "a hook added meanwhile sees the next message";
    EXPECT_EQ(Probe(), "late own = 7");
}

WNDPROC under = nullptr; // the procedure that OverOurs passes to
LRESULT CALLBACK OverOurs(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe)
        calls += "over ";
    return CallWindowProcW(under, window, message, wParam, lParam);
}

TEST_F(Hooks, AProcedureInstalledOverOursKeepsWorking) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    under = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OverOurs)));
    EXPECT_EQ(Probe(), "over a own = 7");
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 1));
    EXPECT_EQ(Proc(), OverOurs) << "the other procedure is left in front";
    EXPECT_EQ(Probe(), "over own = 7");
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    EXPECT_EQ(Probe(), "over b own = 7") << "a new hook goes behind it, with ours";
}

// Another program can set any property on our windows, also under the names we might use: the
// chain keeps working and never calls itself.
TEST_F(Hooks, PropertiesSetByOthersChangeNothing) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    for (const wchar_t *name : {L"KorvaneWindowHooks", L"Korvane", L""})
        SetPropW(window_, name, reinterpret_cast<HANDLE>(0x1234));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    EXPECT_EQ(Probe(), "b a own = 7");
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 2));
    EXPECT_TRUE(winapi::RemoveHook(window_, Logging, 1));
    EXPECT_EQ(Proc(), Own) << "the window's own procedure is back";
    EXPECT_EQ(Probe(), "own = 7");
}

TEST_F(Hooks, DestroyedWindowsTakeTheirHooksWithThem) {
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 1, Named("a")));
    ASSERT_TRUE(winapi::AddHook(window_, Logging, 2, Named("b")));
    calls.clear();
    ASSERT_TRUE(DestroyWindow(window_));
    EXPECT_EQ(calls, "b a ") << "the hooks see the last message";
    EXPECT_FALSE(winapi::RemoveHook(window_, Logging, 1));
    EXPECT_FALSE(winapi::AddHook(window_, Logging, 1, Named("a")));
}

TEST_F(Hooks, OnlyThisThreadsWindows) {
    HWND other = nullptr;
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread owner([&] {
        other = CreateWindowExW(0, L"KorvaneHooksTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        SetEvent(made);
        WaitForSingleObject(done, 10000);
        DestroyWindow(other);
    });
    WaitForSingleObject(made, 10000);
    ASSERT_TRUE(other);
    EXPECT_FALSE(winapi::AddHook(other, Logging, 1, Named("a")));
    SetEvent(done);
    owner.join();
    CloseHandle(made);
    CloseHandle(done);
}

// The hooks are Unicode procedures; an ANSI window behind them still gets its texts in its code
// page (the system converts between the two).
TEST_F(Hooks, AnAnsiWindowKeepsItsTexts) {
    WNDCLASSA c{};
    c.lpfnWndProc = OwnA;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = "KorvaneHooksTestA";
    RegisterClassA(&c);
    HWND ansi = CreateWindowExA(0, c.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                c.hInstance, nullptr);
    ASSERT_TRUE(ansi);
    const WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(ansi, GWLP_WNDPROC));
    ASSERT_TRUE(winapi::AddHook(ansi, Logging, 1, Named("a")));
    char text[64] = {}; // "Qualität" in the system's code page
    ASSERT_GT(
        WideCharToMultiByte(CP_ACP, 0, L"Qualit\u00e4t", -1, text, sizeof text, nullptr, nullptr),
        0);
    EXPECT_TRUE(SetWindowTextA(ansi, text));
    char back[64] = {};
    GetWindowTextA(ansi, back, sizeof back);
    EXPECT_STREQ(back, text);
    EXPECT_TRUE(winapi::RemoveHook(ansi, Logging, 1));
    EXPECT_FALSE(IsWindowUnicode(ansi)) << "an ANSI window again";
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(ansi, GWLP_WNDPROC)), own);
    DestroyWindow(ansi);
}

} // namespace
