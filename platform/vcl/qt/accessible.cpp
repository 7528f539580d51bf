// Accessible interfaces of the framework's controls.
//
// Qt's own combo box interface names a list after its selected entry on Linux and leaves the
// label to a relation, so a screen reader would say "Riva TNT2 Ultra" where the player needs
// "3D-Grafikkarten". The lists get an interface of their own, created with the widget and
// registered with Qt's cache, so every query finds it. Screen readers read a list's entry as
// its text (Orca 43 reads no other value of a list that is not editable), so the interface
// carries the entry as read-only text, with the places of its characters for a review of the
// window.
#include "platform/vcl/qt/accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace vcl {
namespace {

// The panel labelling a list: a sibling label whose buddy it is.
const QLabel *LabelOf(const QComboBox *box) {
    if (!box->parentWidget())
        return nullptr;
    for (const QLabel *label :
         box->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == box)
            return label;
    return nullptr;
}

// Object attributes came with Qt 6.8.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
using AttributesBase = QAccessibleAttributesInterface;
#else
struct AttributesBase {};
#endif

class ListAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public AttributesBase {
  public:
    explicit ListAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (type == QAccessible::AttributesInterface)
            return static_cast<QAccessibleAttributesInterface *>(this);
#endif
        return QAccessibleWidget::interface_cast(type);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The entry as the value text too, which Orca 48 takes before anything else: an empty list
    // has none (Orca would say the list's name in its place).
    QList<QAccessible::Attribute> attributeKeys() const override {
        return {QAccessible::Attribute::Custom};
    }
    QVariant attributeValue(QAccessible::Attribute key) const override {
        if (key != QAccessible::Attribute::Custom)
            return {};
        QHash<QString, QString> attributes;
        attributes.insert(QStringLiteral("valuetext"), box()->currentText());
        return QVariant::fromValue(attributes);
    }
#endif

    // The selected entry as the list's read-only text.
    void selection(int, int *start, int *end) const override {
        *start = *end = 0;
    }
    int selectionCount() const override {
        return 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        return 0;
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return box()->currentText().mid(start, end - start);
    }
    int characterCount() const override {
        return int(box()->currentText().size());
    }
    QRect characterRect(int offset) const override {
        const QString entry = box()->currentText();
        if (offset < 0 || offset >= entry.size())
            return {};
        const QRect field = Field();
        const QFontMetrics metrics(box()->font());
        const int left = field.left() + metrics.horizontalAdvance(entry.left(offset));
        const QRect glyph(left, field.top(), metrics.horizontalAdvance(entry.at(offset)),
                          field.height());
        return QRect(box()->mapToGlobal(glyph.topLeft()), glyph.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        for (int i = 0; i < characterCount(); ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    // The entries are in the dialog's language, which the form's locale carries.
    QString attributes(int, int *start, int *end) const override {
        *start = 0;
        *end = characterCount();
        return QStringLiteral("language:") + box()->locale().bcp47Name() + u';';
    }

    int childCount() const override {
        return 1;
    }
    QAccessibleInterface *child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override {
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        QString s = QAccessibleWidget::text(t); // Name: own name, else the label's text
        if (t == QAccessible::Description && s.isEmpty())
            if (const QLabel *label = LabelOf(box()))
                s = label->toolTip();
        return s;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        if (retired_) {
            s.invisible = s.offscreen = true;
            s.focused = s.focusable = false;
        }
        return s;
    }
    QRect rect() const override {
        return retired_ ? QRect() : QAccessibleWidget::rect();
    }

    // Replaced by a fresh interface: nowhere on the screen any more, for those still holding it.
    void Retire() {
        retired_ = true;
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

  private:
    bool retired_ = false;
    QComboBox *box() const {
        return static_cast<QComboBox *>(widget());
    }
    // Where the list shows its entry, in the list's own coordinates.
    QRect Field() const {
        QStyleOptionComboBox option;
        option.initFrom(box());
        option.editable = false;
        return box()->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, box());
    }
};

// The form as a dialog. The keyboard passes disabled lists over, so a screen reader would never
// reach them: the dialog's description, read with its name when it opens, names each of them
// with what it holds.
class DialogAccessible : public QAccessibleWidget {
  public:
    explicit DialogAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t != QAccessible::Description || !s.isEmpty())
            return s;
        QStringList unavailable;
        for (const QComboBox *box : widget()->findChildren<QComboBox *>()) {
            const QLabel *label = LabelOf(box);
            if (box->isEnabled() || !label)
                continue;
            const QString entry = box->currentText();
            unavailable += label->text() + QStringLiteral(", ") +
                           (entry.isEmpty() ? QStringLiteral("empty") : entry);
        }
        if (unavailable.isEmpty())
            return s;
        return QStringLiteral("Unavailable: ") + unavailable.join(QStringLiteral("; ")) + u'.';
    }
};

} // namespace

void RegisterDialogAccessible(QWidget *window) {
    QAccessible::registerAccessibleInterface(new DialogAccessible(window));
}

void RegisterListAccessible(QComboBox *box) {
    QAccessible::registerAccessibleInterface(new ListAccessible(box));
    // An arrow key changes the entry of a closed list while the focus stays on it. Screen
    // readers present a focused object once and take the entry of a closed list as no news (a
    // changed name or selection of a list is ignored; Orca 43 takes an object of the same role,
    // name and place for the one it has presented), so the list announces itself again as a new
    // object: a fresh interface, the old one retired off the screen. The old one stays for
    // those who still ask it (until the program ends, a few hundred bytes a change).
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int) {
        if (!QAccessible::isActive())
            return;
        QTimer::singleShot(0, box, [box] {
            if (!box->hasFocus() || box->view()->isVisible())
                return;
            if (auto *old =
                    dynamic_cast<ListAccessible *>(QAccessible::queryAccessibleInterface(box)))
                old->Retire();
            QAccessible::registerAccessibleInterface(new ListAccessible(box));
            QAccessibleEvent focus(box, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        });
    });
}

} // namespace vcl
