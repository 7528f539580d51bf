// The Win32 form peer with a display driver that uses the hidden form window for its full-screen
// tests in OnCreate, as Wine's DirectDraw does also with DDSCL_NOWINDOWCHANGES: the focus and the
// hints once the dialog is shown. (What the player sees of the window while the tests have it is
// the display tests' guard's: tests/windows/mode_guard_win32_test.cpp.)
#include "platform/vcl/forms.h"
#include "platform/vcl/win32/native.h"
#include "tests/forms/native.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

namespace {

// Treats a form's native window as a full-screen display driver would and checks which of those
// changes the form lets through. Dialog::TestScreen turns the window into a frameless, topmost
// screen; the tests then give the frame back in several orders, or send list notifications while a
// test is running, and compare style and rectangle with an earlier snapshot. Visibility is kept
// out of the snapshots and checked separately, because before Show() the window may be seen as a
// test's screen but not in its own frame. The last tests cover child windows and focus at
// start-up, and hints.
constexpr LONG_PTR kTestStyle = WS_POPUP | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

class Dialog : public TForm {
  public:
    Dialog() {
        SetCaption("Forms on Win32");
        SetPlacement(120, 90, 300, 140);
        Panel = new TPanel(this, 8, 8, 129, 25, "Soundkarten");
        Panel->SetHint("Select your sound device");
        List = new TComboBox(this, 144, 8, 137, 21);
        for (const char *entry : {"Hoch", "Niedrig"})
            List->Items().Add(entry);
        // With testInHandler set, a pick in the list starts a display test from within the form's
        // own notification handling.
        List->OnChange = [this](TObject *) {
            if (testInHandler)
                TestScreen(Window(), 640, 480);
        };
        Loaded();
    }
    HWND Window() const { return vcl::Handle(this); }

    // The driver takes the window for a test's screen: no frame, the mode's size, shown.
    static void TestScreen(HWND window, int width, int height) {
        // Writing GWL_STYLE replaces every style bit, so the current WS_VISIBLE is carried over;
        // showing the window is left to SWP_SHOWWINDOW below.
        SetWindowLongPtrW(window, GWL_STYLE,
                          kTestStyle | (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE));
        // SWP_FRAMECHANGED makes Windows work out the frame again; without it a new style isn't
        // fully applied.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, width, height,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }

    TPanel *Panel;
    TComboBox *List;
    bool testInHandler = false;
};

// A form whose OnCreate plays a display driver's test that activates the window, as Wine's
// DirectDraw does, with a button made before the list that comes first in tab order.
class Activating : public TForm {
  public:
    Activating() {
        SetCaption("First focus");
        SetPlacement(120, 90, 300, 140);
        Ok = new TBitBtn(this, 144, 100, 65, 25, "&Fertig");
        Ok->SetTabOrder(1);
        List = new TComboBox(this, 144, 8, 137, 21);
        List->SetTabOrder(0);
        List->Items().Add("Hoch");
        OnCreate = [this](TObject *) {
            const HWND w = vcl::Handle(this);
            // Counts before anything else in OnCreate, looking at the thread's top-level windows
            // as a driver's test would find them.
            EnumThreadWindows(GetCurrentThreadId(), CountWindow,
                              reinterpret_cast<LPARAM>(&dropDownsInTest));
            // Entries, selection and enabled state given here have to carry over to the native
            // list, which the test reads back afterwards.
            List->Items().Add("Niedrig");
            List->SetItemIndex(1);
            List->SetEnabled(false);
            List->SetEnabled(true);
            Dialog::TestScreen(w, 640, 480);
            SetForegroundWindow(w);
            SetActiveWindow(w);
            // Recorded because the focus check at the end only means something if the window
            // really became active here.
            activeInTest = GetActiveWindow() == w;
        };
        Loaded();
    }
    // A list's drop-down part: a top-level window of the system's class for it.
    static BOOL CALLBACK CountWindow(HWND w, LPARAM count) {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (std::wstring(name) == L"ComboLBox")
            ++*reinterpret_cast<int *>(count);
        // TRUE goes on to the next window, so every drop-down part is counted.
        return TRUE;
    }
    TBitBtn *Ok;
    TComboBox *List;
    int dropDownsInTest = 0;
    bool activeInTest = false;
};

TEST(StartUp, TheTestsSeeOneWindowAndTheFocusStartsOnTheFirstList) {
    Application->Initialize();
    Activating d;
    EXPECT_EQ(d.dropDownsInTest, 0) << "the list's drop-down part, a top-level window of its own, "
                                       "is made after OnCreate's tests";
    ASSERT_TRUE(d.activeInTest);
    const HWND list = vcl::Handle(d.List), ok = vcl::Handle(d.Ok);
    ASSERT_TRUE(list);
    // WM_COMMAND carries the control id, so two controls with the same one could not be told apart
    // by it.
    EXPECT_NE(GetDlgCtrlID(list), GetDlgCtrlID(ok));
    EXPECT_EQ(d.List->ItemIndex(), 1) << "what OnCreate gave the list is in its window";
    // One entry from the constructor and one from OnCreate.
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(list));
    ASSERT_TRUE(native::ShowActive(&d));
    EXPECT_TRUE(native::HasFocus(d.List)) << "the focus stayed where the test in OnCreate put it";
}

// The hint window of a form: a tooltip window it owns.
struct HintSearch {
    HWND form, found;
};

BOOL CALLBACK FindHintWindow(HWND w, LPARAM p) {
    auto *s = reinterpret_cast<HintSearch *>(p);
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    // The owner is compared too, since another form in the same thread can have a tooltip window
    // of the same class. FALSE ends the search at the first match.
    if (std::wstring(name) == TOOLTIPS_CLASSW && GetWindow(w, GW_OWNER) == s->form) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// The enumeration includes hidden windows, which matters because a tooltip window is normally
// hidden until it has something to show. Null when the form owns none.
HWND HintWindow(HWND form) {
    HintSearch search{form, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindHintWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring HintOf(HWND tip, HWND form, HWND control) {
    wchar_t text[256] = {};
    TTTOOLINFOW tool{};
    // The V2 size leaves out the structure's last field; older common controls refuse the full
    // size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = form;
    // The form's window and this id together name the tool, and the control's handle serves as the
    // id.
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    // The 256 is the room in the buffer, in characters. The buffer starts zeroed, so the result is
    // empty if nothing is written to it.
    SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return text;
}

TEST(Hints, GivenBeforeTheDialogIsShownReachItsHintWindow) {
    Application->Initialize();
    Dialog d;
    d.Show();
    const HWND tip = HintWindow(d.Window());
    ASSERT_TRUE(tip) << "no hint window once the dialog is shown";
    // Only the panel was given a hint, in the constructor and so before the dialog was shown; the
    // list and the form add no tool.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(HintOf(tip, d.Window(), vcl::Handle(d.Panel)), L"Select your sound device");
    d.Panel->SetHint("Choose the sound device");
    EXPECT_EQ(HintOf(tip, d.Window(), vcl::Handle(d.Panel)), L"Choose the sound device");
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1) << "a hint given again replaces it";
}

} // namespace
