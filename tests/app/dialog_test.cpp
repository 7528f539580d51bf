// The dialog itself: layout and texts, keyboard (tab order, mnemonics, Enter, Escape), the
// list behaviour the program relies on, and what the two buttons do.
#include "settings/settings.h"
#include "tests/support/sim_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// The sound device without a GUID is the primary one, which the dialog does not list, so "Live" is
// the first sound entry and the one selected when nothing is saved.
const std::string kHardware =
    R"({"displays":[{"description":"TNT2","guid":null}],
        "sound":[{"description":"P","guid":null},{"description":"Live","guid":"{6B6F7276-0200-4433-8000-000000000001}"}]})";

class Dialog : public InFolder {
  protected:
    // The hardware must be loaded before the dialog is created, because creation fills the lists
    // from it. A test that needs a particular kvn.ini writes it before calling this, for the same
    // reason.
    void Open(const std::string &hardware = kHardware) {
        LoadSim(hardware);
        CreateDialog();
        Form1->Show();
        // Until the window is active no widget has the focus, and Focused() would give the key
        // clicks a null target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(vcl::Widget(Form1)));
    }
    static QWidget *Focused() { return QApplication::focusWidget(); }
    // The widgets that hold the focus as Tab is pressed, starting with the one that has it.
    static std::vector<QWidget *> TabCycle(int steps) {
        std::vector<QWidget *> seen;
        for (int i = 0; i < steps; ++i) {
            // The focus is noted before Tab is pressed, so a cycle of seven controls needs eight
            // steps to show that it returns to its start.
            seen.push_back(Focused());
            QTest::keyClick(Focused(), Qt::Key_Tab);
        }
        return seen;
    }
};

struct Place {
    const char *name;
    int left, top, width, height;
    // Null for a control whose text is not checked, such as a list or a frame.
    const char *text;
};

TEST_F(Dialog, WindowAndControlsWhereTheyBelong) {
    LoadSim(kHardware);
    CreateDialog();
    QWidget *w = vcl::Widget(Form1);
    EXPECT_EQ(w->windowTitle(), "Korvane Setup program");
    EXPECT_EQ(w->size(), QSize(434, 326));
    // Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_EQ(w->pos(), QPoint(198, 121));
    EXPECT_FALSE(w->isVisible()) << "hidden until the loop shows it";
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->font().pixelSize(), 11);

    const std::pair<TControl *, Place> controls[] = {
        {Form1->Bevel1, {"Bevel1", 0, 160, 433, 2, nullptr}},
        {Form1->Image1, {"Image1", 8, 8, 417, 145, nullptr}},
        {Form1->Bevel2, {"Bevel2", 8, 8, 417, 145, nullptr}},
        {Form1->ComboBox1, {"ComboBox1", 144, 168, 281, 21, nullptr}},
        {Form1->ComboBox2, {"ComboBox2", 144, 232, 281, 21, nullptr}},
        {Form1->ComboBox3, {"ComboBox3", 144, 264, 137, 21, nullptr}},
        {Form1->Panel1, {"Panel1", 8, 168, 129, 25, "3D-Grafikkarten"}},
        {Form1->Panel2, {"Panel2", 8, 232, 129, 25, "Soundkarten"}},
        {Form1->Panel3, {"Panel3", 8, 264, 129, 25, "Sound-Qualit\xC3\xA4t"}},
        {Form1->BitBtn1, {"BitBtn1", 288, 296, 65, 25, "&Fertig"}},
        {Form1->Cancel, {"Cancel", 360, 296, 67, 25, "&Abbrechen"}},
        {Form1->Panel4, {"Panel4", 8, 200, 129, 25, "Grafikmodus"}},
        {Form1->ComboBox4, {"ComboBox4", 144, 200, 281, 21, nullptr}},
        {Form1->Panel5, {"Panel5", 8, 296, 129, 25, "Qualit\xC3\xA4t der Videoseq."}},
        {Form1->ComboBox5, {"ComboBox5", 144, 296, 137, 21, nullptr}},
    };
    for (const auto &[control, p] : controls) {
        EXPECT_EQ(vcl::Widget(control)->geometry(), QRect(p.left, p.top, p.width, p.height))
            << p.name;
        if (!p.text)
            continue;
        const QString text = QString::fromUtf8(p.text);
        // Buttons are push buttons and panels are labels underneath, so the cast decides which
        // text to read. The & of a mnemonic is part of the text and is compared as well.
        if (auto *b = qobject_cast<QPushButton *>(vcl::Widget(control)))
            EXPECT_EQ(b->text(), text) << p.name;
        else
            EXPECT_EQ(qobject_cast<QLabel *>(vcl::Widget(control))->text(), text) << p.name;
    }
    auto *banner = qobject_cast<QLabel *>(vcl::Widget(Form1->Image1));
    EXPECT_EQ(banner->pixmap().size(), QSize(417, 145)) << "banner at its natural size";
    // Later graphic controls are drawn over earlier ones: the frame lies over the banner.
    const QObjectList &children = w->children();
    // Qt paints siblings in child order, the later on top. Both controls cover the same rectangle,
    // so the reverse order would hide the frame behind the banner.
    EXPECT_LT(children.indexOf(vcl::Widget(Form1->Image1)),
              children.indexOf(vcl::Widget(Form1->Bevel2)));
}

TEST_F(Dialog, HintsOnTheFirstThreePanelsOnly) {
    LoadSim(kHardware);
    CreateDialog();
    EXPECT_EQ(vcl::Widget(Form1->Panel1)->toolTip(), "Select your 3D video device");
    EXPECT_EQ(vcl::Widget(Form1->Panel2)->toolTip(), "Select your sound device");
    EXPECT_EQ(vcl::Widget(Form1->Panel3)->toolTip(), "Select sampling rate. Higher is slower");
    // Two panels without a hint, with one list and one button standing for the other controls.
    for (TControl *c :
         {static_cast<TControl *>(Form1->Panel4), static_cast<TControl *>(Form1->Panel5),
          static_cast<TControl *>(Form1->ComboBox1), static_cast<TControl *>(Form1->BitBtn1)})
        EXPECT_TRUE(vcl::Widget(c)->toolTip().isEmpty());
}

TEST_F(Dialog, TabOrderPassesOverPanelsAndDisabledLists) {
    Open();
    // The order differs from the layout: the mode list is in the second row, yet Tab reaches it
    // only after both buttons. The eighth entry repeats the first and so closes the cycle.
    EXPECT_EQ(TabCycle(8), (std::vector<QWidget *>{
                               vcl::Widget(Form1->ComboBox1), vcl::Widget(Form1->ComboBox2),
                               vcl::Widget(Form1->ComboBox3), vcl::Widget(Form1->BitBtn1),
                               vcl::Widget(Form1->Cancel), vcl::Widget(Form1->ComboBox4),
                               vcl::Widget(Form1->ComboBox5), vcl::Widget(Form1->ComboBox1)}));
}

TEST_F(Dialog, TabOrderWithoutDriversOrSound) {
    Open(R"({"displays":[],"sound":[]})");
    // Four controls can take the focus here, so six steps show the whole cycle and its first two
    // stops again. The focus starts on BitBtn1 because the three lists ahead of it are disabled.
    const std::vector<QWidget *> seen = TabCycle(6);
    // The lists of drivers, sound devices and sound quality are disabled; the empty mode list is
    // not.
    EXPECT_EQ(seen,
              (std::vector<QWidget *>{vcl::Widget(Form1->BitBtn1), vcl::Widget(Form1->Cancel),
                                      vcl::Widget(Form1->ComboBox4), vcl::Widget(Form1->ComboBox5),
                                      vcl::Widget(Form1->BitBtn1), vcl::Widget(Form1->Cancel)}));
}

TEST_F(Dialog, EnterOnAListAndEscapeAnywhereDoNothing) {
    // A save would replace this text, so finding it unchanged at the end shows that no key
    // triggered one.
    WriteFile("kvn.ini", "old");
    Open();
    QTest::keyClick(Focused(), Qt::Key_Return);
    QTest::keyClick(Focused(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(Focused(), Qt::Key_Escape);
    QTest::keyClick(vcl::Widget(Form1->BitBtn1), Qt::Key_Escape);
    // Gives events that were queued by the keys time to act before the window and the file are
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(vcl::Widget(Form1)->isVisible());
    EXPECT_EQ(ReadFile("kvn.ini"), "old");
}

// In Qt, Enter presses a dialog's default or auto-default button even while another control has
// the focus. Here that would save or quit from within a list.
TEST_F(Dialog, NeitherButtonIsADefault) {
    LoadSim(kHardware);
    CreateDialog();
    for (TBitBtn *b : {Form1->BitBtn1, Form1->Cancel}) {
        auto *button = qobject_cast<QPushButton *>(vcl::Widget(b));
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// The buttons end the process: these run in a child process each.
class DialogExit : public Dialog {
  protected:
    void SetUp() override {
        // In this style the child starts the test program afresh and runs the test from its
        // beginning, instead of going on from a fork of a process in which Qt is already running.
        // The flag must be set before the first EXPECT_EXIT.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Dialog::SetUp();
    }
};

TEST_F(DialogExit, AltFWritesTheFileAndExitsWithZero) {
    // The key goes to the window, not to the button, because the & in "&Fertig" makes Alt+F a
    // shortcut of the whole window. Exit code 3 marks a button that did not react, so it cannot be
    // mistaken for the expected 0.
    EXPECT_EXIT(
        {
            Open();
            QTest::keyClick(vcl::Widget(Form1), Qt::Key_F, Qt::AltModifier);
            QTest::qWait(1000); // a mnemonic click arrives a little later
            std::exit(3);       // not reached when the button worked
        },
        testing::ExitedWithCode(0), "");
}

// The main Enter and the keypad's Enter, which comes with the keypad modifier.
struct EnterKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// GoogleTest finds this through the parameter's namespace, so it must stay beside EnterKey;
// without it a failing case would be printed as raw bytes.
void PrintTo(const EnterKey &enter, std::ostream *out) {
    *out << enter.name;
}

class EnterOnCancel : public DialogExit, public testing::WithParamInterface<EnterKey> {};

TEST_P(EnterOnCancel, ExitsWithZero) {
    const EnterKey enter = GetParam();
    // There is no wait before the exit with 3, unlike in the mnemonic tests: Enter has to press
    // the button while the key click is still being handled.
    EXPECT_EXIT(
        {
            Open();
            vcl::Widget(Form1->Cancel)->setFocus();
            QTest::keyClick(vcl::Widget(Form1->Cancel), enter.key, enter.modifiers);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// The lambda makes the key's name the end of the test's name, so each name must be unique and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnterOnCancel,
    testing::Values(EnterKey{"Return", Qt::Key_Return, Qt::NoModifier},
                    EnterKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
    [](const testing::TestParamInfo<EnterKey> &key) { return key.param.name; });

TEST_F(DialogExit, AltAExitsWithZeroAndLeavesTheFile) {
    WriteFile("kvn.ini", "old");
    EXPECT_EXIT(
        {
            Open();
            QTest::keyClick(vcl::Widget(Form1), Qt::Key_A, Qt::AltModifier);
            QTest::qWait(1000);
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile("kvn.ini"), "old");
}

// Traces list positions to file text: rate entry 2 is written as 11025 and quality entry 1 as "Low
// " with its padding blank. In the second save the disabled rate list turns the sound line into
// "No sound", while the rate still comes from its kept selection. Clearing the drivers leaves the
// mode list as it was, since a change made by the program runs no handler.
TEST_F(Dialog, WriteSettingsTakesWhatTheDialogShows) {
    Open();
    Form1->ComboBox3->SetItemIndex(2);
    Form1->ComboBox5->SetItemIndex(1);
    ASSERT_TRUE(WriteSettings().ok);
    EXPECT_EQ(ReadFile("kvn.ini"),
              "Display driver = TNT2\r\nVideo mode = 640x480x16\r\nSound driver = Live\r\n"
              "Sampling rate = 11025\r\nAnimation quality = Low ");
    Form1->ComboBox3->SetEnabled(false); // "Kein sound" chosen
    Form1->ComboBox1->Items().Clear();   // a list without selection gives an empty value
    ASSERT_TRUE(WriteSettings().ok);
    EXPECT_EQ(ReadFile("kvn.ini"),
              "Display driver = \r\nVideo mode = 640x480x16\r\nSound driver = No sound\r\n"
              "Sampling rate = 11025\r\nAnimation quality = Low ");
}

TEST_F(Dialog, FailedSaveShowsWhyAndKeepsTheDialogOpen) {
    // Done before the dialog opens, so start-up also has to cope with a kvn.ini that is not a
    // regular file.
    ASSERT_EQ(mkdir("kvn.ini", 0755), 0); // a folder where the file should be
    Open();
    const QString shown = PressFertigAndReadErrorBox();
    EXPECT_TRUE(shown.contains("kvn.ini")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("directory")) << shown.toStdString();
    EXPECT_TRUE(vcl::Widget(Form1)->isVisible());
    // The failed save must leave the folder in place, not remove or replace it.
    struct stat st {};
    ASSERT_EQ(stat("kvn.ini", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// ---- the list behaviour, on a form with one list

class ListForm : public TForm {
  public:
    ListForm() {
        SetCaption("list");
        box = new TComboBox(this, 0, 0, 200, 21);
        // Counts the change events, so a test can tell a pick by the player from a selection made
        // by the program.
        box->OnChange = [this](TObject *) { ++changes; };
        Loaded();
    }
    TComboBox *box;
    int changes = 0;
};

TEST(ComboBox, ChangeOnlyOnUserPicks) {
    ListForm f;
    for (const char *t : {"a", "b", "c"})
        f.box->Items().Add(t);
    f.box->SetItemIndex(0);
    QTest::keyClick(vcl::Widget(f.box), Qt::Key_Down);
    // Three additions and one SetItemIndex came before the key, so a count of exactly 1 shows that
    // only the key raised the event.
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.box->ItemIndex(), 1);
    f.box->SetEnabled(false);
    QTest::keyClick(vcl::Widget(f.box), Qt::Key_Down);
    EXPECT_EQ(f.changes, 1) << "a disabled list cannot be changed";
    EXPECT_EQ(f.box->ItemIndex(), 1);
}

TEST(ComboBox, EntriesKeepTheirExactBytes) {
    ListForm f;
    // These bytes are not valid UTF-8, so a round trip through QString would replace some of them.
    // The entry's text goes into kvn.ini as it stands, so it has to come back byte for byte.
    const std::string latin1 = "Ger\xE4t f\xFCr Sound \x80\x81\xFF";
    const std::string utf8 = "Ger\xC3\xA4t";
    f.box->Items().Add(latin1);
    f.box->Items().Add(utf8);
    EXPECT_EQ(f.box->Items().Strings(0), latin1);
    EXPECT_EQ(f.box->Items().Strings(1), utf8);
    auto *q = qobject_cast<QComboBox *>(vcl::Widget(f.box));
    EXPECT_EQ(q->itemText(1), QString::fromUtf8("Ger\xC3\xA4t")) << "shown as UTF-8";
}

TEST(Application, TitleIsTheExecutableNameLowerCasedAfterTheFirstLetter) {
    // The expected title is the name of this test program, so renaming the program means changing
    // this text too.
    EXPECT_EQ(Application->Title(), "dialog_test");
}

} // namespace
