// The dialog as assistive technology sees it in process: the lists labelled and described by
// their panels, the selected entry where a screen reader looks for it, and the focus ring.
// tests/e2e/accessibility_e2e.sh reads the same through AT-SPI.
#include "tests/support/sim_support.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

using namespace testsupport;

namespace {

// Two capable drivers; the primary sound driver (no GUID) is not listed, so the sound list
// reads "Live", "Audigy", "Kein sound".
const std::string kHardware = R"({"displays":[{"description":"TNT2","guid":null},
                                              {"description":"Banshee","guid":"{6B6F7276-0100-4433-8000-000000000001}"}],
    "sound":[{"description":"P","guid":null},
             {"description":"Live","guid":"{6B6F7276-0200-4433-8000-000000000001}"},
             {"description":"Audigy","guid":"{6B6F7276-0200-4433-8000-000000000002}"}]})";

// With an assistive technology listening, as under AT-SPI: Qt then keeps the accessible
// entries of a list in step with its model.
class Accessibility : public InFolder {
  protected:
    void SetUp() override {
        InFolder::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override {
        InFolder::TearDown();
        QAccessible::setActive(false);
    }
    void Open() {
        LoadSim(kHardware);
        CreateDialog();
        Form1->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(vcl::Widget(Form1)));
    }
    static QAccessibleInterface *Iface(TControl *c) {
        return QAccessible::queryAccessibleInterface(vcl::Widget(c));
    }
    // The names of the entries of the list's drop-down that are selected.
    static QStringList SelectedEntries(TComboBox *list) {
        QStringList names;
        QAccessibleInterface *dropDown = Iface(list)->child(0);
        for (int i = 0; dropDown && i < dropDown->childCount(); ++i)
            if (dropDown->child(i)->state().selected)
                names << dropDown->child(i)->text(QAccessible::Name);
        return names;
    }
    static bool Related(QAccessibleInterface *from, QAccessibleInterface *to,
                        QAccessible::Relation relation) {
        for (const auto &[target, kind] : from->relations(relation))
            if (target == to)
                return true;
        return false;
    }
};

TEST_F(Accessibility, ListsAreLabelledAndDescribedByTheirPanels) {
    LoadSim(kHardware);
    CreateDialog();
    struct Case {
        TComboBox *list;
        TPanel *panel;
        const char *name, *description;
    } const cases[] = {
        {Form1->ComboBox1, Form1->Panel1, "3D-Grafikkarten", "Select your 3D video device"},
        {Form1->ComboBox4, Form1->Panel4, "Grafikmodus", ""},
        {Form1->ComboBox2, Form1->Panel2, "Soundkarten", "Select your sound device"},
        {Form1->ComboBox3, Form1->Panel3, "Sound-Qualit\xC3\xA4t",
         "Select sampling rate. Higher is slower"},
        {Form1->ComboBox5, Form1->Panel5, "Qualit\xC3\xA4t der Videoseq.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface *list = Iface(c.list), *panel = Iface(c.panel);
        ASSERT_TRUE(list && panel);
        EXPECT_EQ(list->role(), QAccessible::ComboBox);
        EXPECT_EQ(list->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(list->text(QAccessible::Description), QString::fromUtf8(c.description));
        EXPECT_EQ(list->text(QAccessible::Value),
                  qobject_cast<QComboBox *>(vcl::Widget(c.list))->currentText());
        EXPECT_TRUE(Related(list, panel, QAccessible::Label))
            << "the list is labelled by its panel";
        EXPECT_TRUE(Related(panel, list, QAccessible::Labelled)) << "the panel labels its list";
        // The description reaches assistive technology only; the mouse hint stays on the panel.
        EXPECT_TRUE(vcl::Widget(c.list)->toolTip().isEmpty());
        ASSERT_EQ(list->childCount(), 1);
        EXPECT_EQ(list->child(0)->role(), QAccessible::List);
        EXPECT_EQ(list->indexOfChild(list->child(0)), 0);
    }
    EXPECT_EQ(Iface(Form1->ComboBox1)->child(0)->childCount(), 2)
        << "the drop-down lists the entries";
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(vcl::Widget(Form1));
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), "Korvane Setup program");
}

// A screen reader finds the selected entry among the drop-down's entries; it must follow the
// program's selections (including none) and the player's.
TEST_F(Accessibility, SelectedEntryFollowsProgramAndPlayer) {
    Open();
    TComboBox *quality = Form1->ComboBox3;
    quality->SetItemIndex(1);
    EXPECT_EQ(SelectedEntries(quality), QStringList{"Mittel     (22 kHz)"});
    EXPECT_EQ(Iface(quality)->text(QAccessible::Value), "Mittel     (22 kHz)");
    quality->SetItemIndex(-1);
    EXPECT_EQ(SelectedEntries(quality), QStringList{});
    EXPECT_EQ(quality->ItemIndex(), -1);

    TComboBox *sound = Form1->ComboBox2;
    const int before = sound->ItemIndex();
    ASSERT_GE(before, 0);
    EXPECT_EQ(SelectedEntries(sound), QStringList{sound->Items().Strings(before).c_str()});
    sound->SetItemIndex(0);
    vcl::Widget(sound)->setFocus();
    QTest::keyClick(vcl::Widget(sound), Qt::Key_Down); // the player's pick
    ASSERT_EQ(sound->ItemIndex(), 1);
    EXPECT_EQ(SelectedEntries(sound), QStringList{"Audigy"});
    sound->Items().Clear();
    EXPECT_EQ(SelectedEntries(sound), QStringList{});
    EXPECT_EQ(sound->Items().Add("Live"), 0);
    EXPECT_EQ(SelectedEntries(sound), QStringList{}) << "appending selects nothing";
    EXPECT_EQ(sound->ItemIndex(), -1);
}

// A screen reader that comes once the dialog is up: until then no list has made its drop-down
// (the start-up does not pay for them), and then each one's selected entry is there to read.
class LateReader : public Accessibility {
  protected:
    void SetUp() override { InFolder::SetUp(); }
};

TEST_F(LateReader, FindsEachListsSelectedEntry) {
    Open();
    TComboBox *quality = Form1->ComboBox3;
    TComboBox *sound = Form1->ComboBox2;
    quality->SetItemIndex(1);
    // Where the toolkit itself makes a list's drop-down with the list (Qt 6.8 does), ours have
    // theirs too; where it does not (Qt 6.4), ours have none either.
    QComboBox plain;
    plain.addItem("entry");
    plain.setCurrentIndex(0);
    plain.show();
    QCoreApplication::processEvents();
    if (!plain.findChild<QAbstractItemView *>()) {
        for (TComboBox *list :
             {Form1->ComboBox1, sound, quality, Form1->ComboBox4, Form1->ComboBox5}) {
            EXPECT_EQ(vcl::Widget(list)->findChild<QAbstractItemView *>(), nullptr)
                << "a drop-down was made before anyone asked for it";
        }
    }
    QAccessible::setActive(true);
    EXPECT_EQ(SelectedEntries(quality), QStringList{"Mittel     (22 kHz)"});
    ASSERT_GE(sound->ItemIndex(), 0);
    EXPECT_EQ(SelectedEntries(sound),
              QStringList{sound->Items().Strings(sound->ItemIndex()).c_str()});
    sound->SetItemIndex(1); // once the reader listens, each selection is mirrored as it is made
    EXPECT_EQ(SelectedEntries(sound), QStringList{"Audigy"});
}

// The focused control carries a ring of the style's highlighted outline, two pixels wide on
// every edge; an unfocused one has none. The list focused at start has it without any key.
TEST_F(Accessibility, FocusedControlShowsARing) {
    Open();
    const QColor ring = vcl::Widget(Form1)->palette().color(QPalette::Highlight).darker(125);
    const auto ringed = [&](TControl *c) {
        const QImage img = vcl::Widget(c)->grab().toImage();
        const int w = img.width(), h = img.height();
        const QPoint edge[] = {{w / 2, 0}, {w / 2, 1}, {w / 2, h - 1}, {w / 2, h - 2},
                               {0, h / 2}, {1, h / 2}, {w - 1, h / 2}, {w - 2, h / 2}};
        int hits = 0;
        for (const QPoint &p : edge)
            hits += img.pixel(p) == ring.rgb();
        return hits;
    };
    ASSERT_EQ(QApplication::focusWidget(), vcl::Widget(Form1->ComboBox1));
    EXPECT_EQ(ringed(Form1->ComboBox1), 8);
    for (TControl *c :
         {static_cast<TControl *>(Form1->ComboBox2), static_cast<TControl *>(Form1->BitBtn1)})
        EXPECT_EQ(ringed(c), 0);
    for (TControl *c :
         {static_cast<TControl *>(Form1->BitBtn1), static_cast<TControl *>(Form1->Cancel),
          static_cast<TControl *>(Form1->ComboBox5)}) {
        vcl::Widget(c)->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(ringed(c), 8) << vcl::Widget(c)->metaObject()->className();
        EXPECT_EQ(ringed(Form1->ComboBox1), 0);
    }
}

} // namespace
