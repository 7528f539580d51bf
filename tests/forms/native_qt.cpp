// The contract test's window system on Qt: keys through QTest, accessibility through QAccessible.
#include "tests/forms/native.h"

#include "platform/vcl/qt/native.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>

namespace native {

// Drives real Qt widgets for the form tests and reports what Qt itself says of them. Each form or
// control is turned into its QWidget through vcl::Widget. Keys go to whichever widget has the
// focus, so a form must be active before a press can reach it.
bool ShowActive(TForm *form) {
    form->Show();
    return QTest::qWaitForWindowActive(vcl::Widget(form));
}

void Press(TForm *, Key key) {
    // Indexed by the value of Key, so the order must stay Tab, Enter, Escape, Down.
    static const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Down};
    QWidget *focus = QApplication::focusWidget();
    if (focus)
        QTest::keyClick(focus, keys[static_cast<int>(key)]);
    QTest::qWait(20); // a button's click and a window's close arrive through the event loop
}

void Focus(TControl *control) {
    vcl::Widget(control)->setFocus(Qt::OtherFocusReason);
}

bool HasFocus(const TControl *control) {
    return QApplication::focusWidget() == vcl::Widget(control);
}

Rect Place(const TControl *control) {
    const QRect r = vcl::Widget(control)->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

bool Visible(const TForm *form) {
    return vcl::Widget(form)->isVisible();
}

Spoken Read(TComboBox *list) {
    // Without an accessible interface every field stays empty, which no expected role matches.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(vcl::Widget(list));
    if (!a)
        return {};
    return {a->role() == QAccessible::ComboBox ? "combo box" : "other",
            a->text(QAccessible::Name).toStdString(),
            a->text(QAccessible::Description).toStdString(),
            a->text(QAccessible::Value).toStdString()};
}

} // namespace native
