// Accessible interfaces of the framework's controls.
//
// Qt's own combo box interface names a list after its selected entry on Linux and leaves the
// label to a relation, so a screen reader would say "Riva TNT2 Ultra" where the player needs
// "3D-Grafikkarten". The lists get an interface of their own, created with the widget and
// registered with Qt's cache, so every query finds it.
#include "platform/vcl/qt/accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace vcl {
namespace {

class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        QString s = QAccessibleWidget::text(t); // Name: own name, else the label's text
        if (t == QAccessible::Description && s.isEmpty())
            if (const QLabel *label = Label())
                s = label->toolTip();
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names{QAccessibleActionInterface::showMenuAction(),
                          QAccessibleActionInterface::pressAction()};
        names += QAccessibleWidget::actionNames(); // setFocus
        return names;
    }
    void doAction(const QString &action) override {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString &action) const override {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            return {QStringLiteral("Alt+Down")}; // as the list opens from the keyboard
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
    // The panel labelling this list: a sibling label whose buddy it is.
    const QLabel *Label() const {
        if (!box()->parentWidget())
            return nullptr;
        for (const QLabel *label :
             box()->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (label->buddy() == box())
                return label;
        return nullptr;
    }
};

} // namespace

void RegisterDialogAccessible(QWidget *window) {
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(window, QAccessible::Dialog));
}

void RegisterListAccessible(QComboBox *box) {
    QAccessible::registerAccessibleInterface(new ListAccessible(box));
}

} // namespace vcl
