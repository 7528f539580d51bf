// The form framework's contract, the same test on every window system: entries keep their bytes,
// the selection rules, OnChange on the player's picks only, tab order, enabled state, Enter and
// Escape, the place of each control, and what a screen reader reads for each list.
#include "platform/vcl/forms.h"
#include "tests/forms/native.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using native::Key;

// Two labelled lists and two buttons, created in another order than their tab order.
class Sample : public TForm {
  public:
    // The handlers and labels are set before Loaded(), which runs OnCreate, so the form is
    // complete when the constructor returns.
    Sample() {
        SetCaption("Forms contract");
        SetPlacement(120, 90, 300, 140);
        PanelA = new TPanel(this, 8, 8, 129, 25, "Soundkarten");
        PanelA->SetHint("Select your sound device");
        // Panels take numbers in the tab order but are no tab stops. By number the order is ListA
        // 0, Ok 1, PanelA 2, Cancel 3, PanelB 4, ListB 5, which leaves ListA, Ok, Cancel, ListB
        // for the Tab key.
        PanelA->SetTabOrder(2);
        ListA = new TComboBox(this, 144, 8, 137, 21);
        ListA->SetTabOrder(0);
        ListA->OnChange = [this](TObject *sender) {
            ++changes;
            EXPECT_EQ(sender, ListA);
        };
        PanelB = new TPanel(this, 8, 40, 129, 25, "Sound-Qualit\xC3\xA4t");
        PanelB->SetTabOrder(4);
        ListB = new TComboBox(this, 144, 40, 137, 21);
        ListB->SetTabOrder(5);
        Ok = new TBitBtn(this, 144, 100, 65, 25, "&Fertig");
        Ok->SetTabOrder(1);
        Ok->OnClick = [this](TObject *) { ++okClicks; };
        Cancel = new TBitBtn(this, 216, 100, 67, 25, "&Abbrechen");
        Cancel->SetTabOrder(3);
        Cancel->OnClick = [this](TObject *) { ++cancelClicks; };
        // The panel's caption becomes the list's spoken name and its hint the description. PanelB
        // has no hint, so ListB's description is empty.
        ListA->SetLabel(PanelA);
        ListB->SetLabel(PanelB);
        // ListB is filled before Loaded() and ListA inside OnCreate, so both ways of giving
        // entries are covered. ListB starts without a selection.
        for (const char *entry : {"Hoch", "Mittel", "Niedrig"})
            ListB->Items().Add(entry);
        OnCreate = [this](TObject *) {
            createdHidden = !native::Visible(this);
            ListA->Items().Add("PulseAudio");
            ListA->Items().Add("Kein sound");
            ListA->SetItemIndex(1);
        };
        Loaded();
    }
    TPanel *PanelA, *PanelB;
    TComboBox *ListA, *ListB;
    TBitBtn *Ok, *Cancel;
    int changes = 0, okClicks = 0, cancelClicks = 0;
    // Starts false, so an OnCreate that never runs fails the test as well.
    bool createdHidden = false;
};

class Forms : public testing::Test {
  protected:
    // The form is a member of the fixture and is built anew for each test, so the application has
    // to be initialized before the first fixture object exists.
    static void SetUpTestSuite() { Application->Initialize(); }
    std::vector<TControl *> Controls() const {
        return {f.PanelA, f.ListA, f.PanelB, f.ListB, f.Ok, f.Cancel};
    }
    // Null when none of the form's controls has the focus.
    TControl *Focused() const {
        for (TControl *c : Controls())
            if (native::HasFocus(c))
                return c;
        return nullptr;
    }
    // The controls that hold the focus as Tab is pressed, starting with the one that has it.
    std::vector<TControl *> TabCycle(int steps) {
        // The focus is noted before each press, so the last press moves it once more than the
        // result shows. TabCycle(5) from ListA returns ListA, Ok, Cancel, ListB, ListA and leaves
        // the focus on Ok.
        std::vector<TControl *> seen;
        for (int i = 0; i < steps; ++i) {
            seen.push_back(Focused());
            native::Press(&f, Key::Tab);
        }
        return seen;
    }
    Sample f;
};

TEST_F(Forms, EntriesKeepTheirExactBytes) {
    // No single encoding fits all of these: a lone 0xFC is not valid UTF-8, the third entry has a
    // zero byte inside and needs its explicit length, and the last is empty. A list that converts
    // its entries or stops at a zero byte would lose some of them.
    const std::string entries[] = {
        "Lautsprecher (High Definition Audio-Ger\xFCt)", // code page 1252, as Windows names it
        "Ger\xC3\xA4t",                                  // UTF-8, as Linux names it
        std::string("a\0b", 3), "\x80\x81\xFF", ""};
    f.ListB->Items().Clear();
    for (const std::string &e : entries)
        f.ListB->Items().Add(e);
    ASSERT_EQ(f.ListB->Items().Count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.ListB->Items().Strings(i), entries[i]) << i;
}

TEST_F(Forms, SelectionRules) {
    TComboBox *b = f.ListB;
    b->Items().Clear();
    EXPECT_EQ(b->ItemIndex(), -1) << "clearing leaves no selection";
    b->SetItemIndex(0);
    EXPECT_EQ(b->ItemIndex(), -1) << "selecting in an empty list leaves no selection";
    EXPECT_EQ(b->Items().Add("a"), 0);
    EXPECT_EQ(b->ItemIndex(), -1) << "appending the first entry selects nothing";
    EXPECT_EQ(b->Items().Add("b"), 1);
    b->SetItemIndex(1);
    EXPECT_EQ(b->Items().Add("c"), 2);
    EXPECT_EQ(b->ItemIndex(), 1) << "appending keeps the selection";
    b->SetItemIndex(1);
    EXPECT_EQ(b->ItemIndex(), 1) << "selecting the selected entry again";
    // With three entries the valid indexes are 0 to 2. The values tried are the first one past the
    // end, one too large for 16 bits, and a negative one other than -1.
    for (int outside : {3, 70000, -2}) {
        // Selecting a real entry first means that the -1 below comes from this round's call and
        // isn't left over from the round before.
        b->SetItemIndex(0);
        b->SetItemIndex(outside);
        EXPECT_EQ(b->ItemIndex(), -1) << outside << " names no entry: no selection";
        EXPECT_EQ(native::Read(b).value, "") << outside;
    }
    EXPECT_EQ(b->Items().Strings(-1), "");
    EXPECT_EQ(b->Items().Strings(3), "");
    b->SetItemIndex(2);
    b->Items().Clear();
    EXPECT_EQ(b->ItemIndex(), -1);
    EXPECT_EQ(b->Items().Count(), 0);
    // The counter belongs to ListA's handler, so this shows that nothing done to ListB reaches it.
    EXPECT_EQ(f.changes, 0);
}

TEST_F(Forms, OnCreateRunsHiddenInsideConstructionWithTheListsThere) {
    EXPECT_TRUE(f.createdHidden);
    EXPECT_FALSE(native::Visible(&f));
    EXPECT_EQ(f.ListA->ItemIndex(), 1);
    EXPECT_EQ(f.changes, 0) << "the program's own selections raise no change";
}

TEST_F(Forms, OnChangeOnlyWhenThePlayerPicks) {
    ASSERT_TRUE(native::ShowActive(&f));
    // Puts the selection on the first entry, so that Down has somewhere to go: from 0 to 1, one
    // change.
    f.ListA->SetItemIndex(0);
    f.ListA->Items().Add("third");
    EXPECT_EQ(f.changes, 0);
    native::Focus(f.ListA);
    native::Press(&f, Key::Down);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.ListA->ItemIndex(), 1);
    EXPECT_EQ(f.ListA->Items().Strings(f.ListA->ItemIndex()), "Kein sound");
    native::Focus(f.ListB);
    native::Press(&f, Key::Down); // a list without a handler: nothing runs, it still moves
    EXPECT_EQ(f.changes, 1);
    // ListB had no selection, so Down took it from -1 to the first entry.
    EXPECT_EQ(f.ListB->ItemIndex(), 0);
}

TEST_F(Forms, TabOrderPassesOverPanelsAndDisabledLists) {
    ASSERT_TRUE(native::ShowActive(&f));
    EXPECT_EQ(Focused(), f.ListA) << "the first tab stop has the focus";
    EXPECT_EQ(TabCycle(5), (std::vector<TControl *>{f.ListA, f.Ok, f.Cancel, f.ListB, f.ListA}));
    f.ListB->SetEnabled(false);
    EXPECT_FALSE(f.ListB->Enabled());
    EXPECT_EQ(f.ListB->Items().Count(), 3) << "a disabled list keeps its entries";
    // The cycle before ended with the focus on Ok, so it is put back on the first stop before
    // counting again.
    native::Focus(f.ListA);
    EXPECT_EQ(TabCycle(4), (std::vector<TControl *>{f.ListA, f.Ok, f.Cancel, f.ListA}));
    f.ListB->SetEnabled(true);
    EXPECT_TRUE(f.ListB->Enabled());
}

TEST_F(Forms, FirstFocusPassesOverADisabledList) {
    // Disabled before the window is shown, so the first focus itself has to go to the next stop,
    // Ok with tab order 1.
    f.ListA->SetEnabled(false);
    ASSERT_TRUE(native::ShowActive(&f));
    EXPECT_EQ(Focused(), f.Ok);
}

TEST_F(Forms, EnterPressesOnlyTheFocusedButtonAndEscapeNothing) {
    ASSERT_TRUE(native::ShowActive(&f));
    native::Focus(f.ListA);
    native::Press(&f, Key::Enter);
    native::Press(&f, Key::Escape);
    // Neither key may reach a button from the list: there is no default button for Enter and no
    // cancel button for Escape.
    EXPECT_EQ(f.okClicks + f.cancelClicks, 0);
    native::Focus(f.Cancel);
    native::Press(&f, Key::Escape);
    EXPECT_EQ(f.cancelClicks, 0);
    native::Press(&f, Key::Enter);
    EXPECT_EQ(f.cancelClicks, 1);
    EXPECT_EQ(f.okClicks, 0);
    EXPECT_TRUE(native::Visible(&f));
}

TEST_F(Forms, ControlsWhereTheyWereDesigned) {
    // The places below are design pixels, which equal screen pixels only at 96 per inch; at 120
    // per inch, 13 would grow to about 16.
    if (f.Scale(13) != 13)
        GTEST_SKIP() << "the screen is not at 96 pixels per inch";
    struct Case {
        TControl *control;
        native::Rect place;
    } const cases[] = {
        {f.PanelA, {8, 8, 129, 25}},   {f.ListA, {144, 8, 137, 21}}, // the closed list 21 high
        {f.ListB, {144, 40, 137, 21}}, {f.Ok, {144, 100, 65, 25}},   {f.Cancel, {216, 100, 67, 25}},
    };
    for (const Case &c : cases) {
        const native::Rect r = native::Place(c.control);
        EXPECT_EQ(r, c.place) << r.left << "," << r.top << " " << r.width << "x" << r.height;
    }
#ifdef _WIN32
    // (Qt's style sizes the entries of its drop-down itself; the Linux build keeps that look.)
    EXPECT_EQ(native::ItemHeight(f.ListB), 13) << "the entries of the drop-down";
#endif
}

TEST_F(Forms, EachListIsNamedAndDescribedByItsPanel) {
    // ListA's value is the entry OnCreate selected, index 1; ListB has nothing selected, so its
    // value is empty.
    struct Case {
        TComboBox *list;
        const char *name, *description, *value;
    } const cases[] = {
        {f.ListA, "Soundkarten", "Select your sound device", "Kein sound"},
        {f.ListB, "Sound-Qualit\xC3\xA4t", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const native::Spoken s = native::Read(c.list);
        EXPECT_EQ(s.role, "combo box");
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.description, c.description);
        EXPECT_EQ(s.value, c.value);
    }
    EXPECT_EQ(f.ListA->Label(), f.PanelA);
    f.ListB->SetItemIndex(2);
    EXPECT_EQ(native::Read(f.ListB).value, "Niedrig") << "the value follows the selection";
}

} // namespace
