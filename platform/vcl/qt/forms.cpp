// The form framework on Qt 6 Widgets.
#include "forms.h"

#include "platform/vcl/qt/accessible.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

TApplication *Application = new TApplication;

namespace {

constexpr int kEntryBytes = Qt::UserRole; // the entry's exact bytes

QString OnScreen(const AnsiString &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The focus ring: the style's highlighted outline, two pixels wide and drawn whenever the
// control has the focus. The style on its own draws it one pixel wide and faint, and only
// after the keyboard has moved the focus, so the control focused at start showed none.
void PaintFocusRing(QWidget *control) {
    if (!control->hasFocus())
        return;
    QPainter p(control);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(control->palette().color(QPalette::Highlight).darker(125), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(control->rect()).adjusted(1, 1, -1, -1), 2, 2);
}

class ComboBoxWidget : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    void paintEvent(QPaintEvent *event) override {
        QComboBox::paintEvent(event);
        PaintFocusRing(this);
    }
};

// A push button that Enter presses too, as Space does, but only while it has the focus.
// The keypad's Enter arrives as Key_Enter with the keypad modifier and counts as Enter.
class BitBtnWidget : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent *event) override {
        QPushButton::paintEvent(event);
        PaintFocusRing(this);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// The lowered box: shadow on the top and left edges, highlight on the bottom and right. Two
// pixels high it reads as a groove; around a picture it is a one-pixel sunken frame.
class BevelWidget : public QWidget {
  public:
    explicit BevelWidget(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        const int r = width() - 1, b = height() - 1;
        p.setPen(shadow);
        p.drawLine(0, 0, r, 0);
        p.drawLine(0, 0, 0, b);
        p.setPen(light);
        p.drawLine(0, b, r, b);
        p.drawLine(r, 0, r, b);
    }
};

// The form's window: closing it through the frame is the standard close of the main form.
class FormWidget : public QWidget {
  public:
    FormWidget()
        : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

  protected:
    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (!shown_) {
            shown_ = true;
            // The first control in tab order that can take the focus gets it.
            QWidget *w = nextInFocusChain();
            while (w && w != this) {
                if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
                w = w->nextInFocusChain();
            }
        }
    }

  private:
    bool shown_ = false;
};

} // namespace

void ShowErrorBox(const AnsiString &caption, const AnsiString &text) {
    QMessageBox box(QMessageBox::Critical, OnScreen(caption), OnScreen(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// ---- TControl

TControl::TControl(TForm *owner, QWidget *widget, int left, int top, int width, int height)
    : widget_(widget) {
    widget_->setGeometry(left, top, width, height);
    owner->AddControl(this);
}

TControl::~TControl() = default; // the widget belongs to the form's window

bool TControl::Enabled() const {
    return widget_->isEnabled();
}
void TControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}
void TControl::SetHint(const AnsiString &hint) {
    widget_->setToolTip(OnScreen(hint));
}

// ---- TStrings

int TStrings::Add(const AnsiString &text) {
    const int selected = box_->currentIndex();
    const QSignalBlocker quiet(box_);
    box_->addItem(OnScreen(text), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (box_->currentIndex() != selected)
        box_->setCurrentIndex(selected); // appending never changes the selection
    return box_->count() - 1;
}

void TStrings::Clear() {
    const QSignalBlocker quiet(box_);
    box_->clear();
}

AnsiString TStrings::Strings(int index) const {
    if (index < 0 || index >= box_->count())
        return {};
    const QByteArray bytes = box_->itemData(index, kEntryBytes).toByteArray();
    return AnsiString(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int TStrings::Count() const {
    return box_->count();
}

// ---- TComboBox

TComboBox::TComboBox(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, new ComboBoxWidget(owner->Widget()), left, top, width, height),
      box_(static_cast<QComboBox *>(widget_)), items_(box_) {
    box_->setEditable(false);
    box_->setFocusPolicy(Qt::StrongFocus);
    box_->setMaxVisibleItems(8);
    vcl::RegisterListAccessible(box_);
    // `activated` comes only from the user's picks, by mouse or keyboard.
    QObject::connect(box_, &QComboBox::activated, box_,
                     [this](int) { DispatchEvent(OnChange, this); });
    // The program's own selections are made with the list's signals blocked and mirror
    // themselves; this catches the user's.
    QObject::connect(box_, &QComboBox::currentIndexChanged, box_,
                     [this](int) { MirrorSelection(); });
}

int TComboBox::ItemIndex() const {
    return box_->currentIndex();
}

void TComboBox::SetItemIndex(int index) {
    {
        const QSignalBlocker quiet(box_);
        box_->setCurrentIndex(index >= 0 && index < box_->count() ? index : -1);
    }
    MirrorSelection();
}

void TComboBox::SetLabel(TPanel *panel) {
    static_cast<QLabel *>(panel->Widget())->setBuddy(box_);
}

void TComboBox::MirrorSelection() {
    QItemSelectionModel *selection = box_->view()->selectionModel();
    const int index = box_->currentIndex();
    if (index < 0)
        selection->clear();
    else
        selection->setCurrentIndex(box_->model()->index(index, box_->modelColumn()),
                                   QItemSelectionModel::ClearAndSelect);
}

// ---- TPanel, TBevel, TImage, TBitBtn

TPanel::TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, new QLabel(owner->Widget()), left, top, width, height) {
    auto *label = static_cast<QLabel *>(widget_);
    label->setTextFormat(Qt::PlainText);
    label->setText(OnScreen(caption));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setFocusPolicy(Qt::NoFocus);
}

TBevel::TBevel(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, new BevelWidget(owner->Widget()), left, top, width, height) {}

TImage::TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource)
    : TControl(owner, new QLabel(owner->Widget()), left, top, width, height) {
    auto *label = static_cast<QLabel *>(widget_);
    // The format is known from the name: asking the reader to guess would load every image
    // plugin at start-up just to look at the file.
    const QString path = OnScreen(resource);
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    label->setPixmap(QPixmap::fromImage(reader.read()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
}

TBitBtn::TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, new BitBtnWidget(OnScreen(caption), owner->Widget()), left, top, width,
               height) {
    auto *button = static_cast<QPushButton *>(widget_);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { DispatchEvent(OnClick, this); });
}

// ---- TForm

TForm::TForm() : widget_(new FormWidget) {
    vcl::RegisterDialogAccessible(widget_);
    // "MS Sans Serif" 8 pt at 96 dpi: characters 11 pixels high. Where that face is missing,
    // a sans-serif face of the same pixel height stands in.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    widget_->setFont(font);
    widget_->setAutoFillBackground(true);
    widget_->setBackgroundRole(QPalette::Button); // the button face colour
}

TForm::~TForm() {
    if (Application)
        Application->FormDestroyed(this);
    controls_.clear();
    delete widget_;
}

AnsiString TForm::Caption() const {
    return widget_->windowTitle().toStdString();
}

void TForm::SetCaption(const AnsiString &caption) {
    widget_->setWindowTitle(OnScreen(caption));
}

void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight) {
    widget_->setFixedSize(clientWidth, clientHeight);
    widget_->move(left, top);
}

void TForm::Loaded() {
    // The hidden window exists, with its title, before OnCreate runs.
    widget_->winId();

    std::vector<TControl *> tabStops;
    for (const auto &c : controls_)
        if (c->TabOrder() >= 0 && (c->Widget()->focusPolicy() & Qt::TabFocus))
            tabStops.push_back(c.get());
    std::stable_sort(tabStops.begin(), tabStops.end(),
                     [](TControl *a, TControl *b) { return a->TabOrder() < b->TabOrder(); });
    for (size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1]->Widget(), tabStops[i]->Widget());

    DispatchEvent(OnCreate, this);
}

void TForm::Show() {
    widget_->show();
}
void TForm::Close() {
    widget_->close();
}

// ---- TApplication

namespace {
int qtArgc = 1;
char qtArgv0[256] = "setup";
char *qtArgv[] = {qtArgv0, nullptr};

} // namespace

AnsiString ExecutableName() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? AnsiString("setup") : QFileInfo(path).fileName().toStdString();
}

namespace {

// What Qt says while it connects to the display is held back: should it fail, the player gets
// one line naming the cause and status 1, instead of Qt's advice to reinstall and an abort
// that leaves a core file in the game's folder.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string WhyNoDisplay() {
    const std::string platform = Environment("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return "the Qt platform \"" + platform + "\" (QT_QPA_PLATFORM) cannot start";
    const std::string display = Environment("DISPLAY");
    if (display.empty())
        return Environment("WAYLAND_DISPLAY").empty()
                   ? "no display: DISPLAY is not set (start it in a desktop session)"
                   : "no X display: DISPLAY is not set (in a Wayland session it needs Xwayland)";
    for (const HeldMessage &m : heldMessages)
        if (m.text.contains(QLatin1String("could not connect to display")))
            return "cannot connect to the X display \"" + display + "\"";
    for (auto m = heldMessages.rbegin(); m != heldMessages.rend(); ++m)
        if (m->type != QtDebugMsg && m->type != QtInfoMsg)
            return "the X display \"" + display + "\" cannot be used: " + m->text.toStdString();
    return "the X display \"" + display + "\" cannot be used";
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg) {
        const std::string line =
            ExecutableName() + ": cannot open the dialog: " + WhyNoDisplay() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::_Exit(1); // Qt is half set up: nothing may run after this
    }
    heldMessages.push_back({type, context.category ? context.category : "", text});
}

QApplication *StartQt() {
    const QtMessageHandler previous = qInstallMessageHandler(HoldStartMessage);
    auto *app = new QApplication(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    for (const HeldMessage &m : heldMessages)
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()),
                          m.text);
    heldMessages.clear();
    return app;
}
} // namespace

void TApplication::Initialize() {
    if (QApplication::instance()) { // a host (a test) has set Qt up already
        qapp_ = qobject_cast<QApplication *>(QApplication::instance());
        return;
    }
    const AnsiString name = ExecutableName();
    name.copy(qtArgv0, sizeof qtArgv0 - 1);
    qapp_ = StartQt();
    QApplication::setApplicationName(QString::fromStdString(Title()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/mainicon.ico")));
}

void TApplication::Run() {
    if (mainForm_)
        mainForm_->Show();
    QApplication::exec();
}

void TApplication::Terminate() {
    QApplication::quit();
}
