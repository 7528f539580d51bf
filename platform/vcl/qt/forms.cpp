// The form framework's peers on Qt 6 Widgets.
#include "platform/vcl/qt/native.h"

#include "platform/vcl/peers.h"
#include "platform/vcl/qt/accessible.h"
#include "platform/vcl/qt/bitmaps.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <utility>

namespace {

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

// What every Qt peer has: its widget, which belongs to the form's window.
struct NativeWidget {
    explicit NativeWidget(QWidget *widget) : widget_(widget) {}
    virtual ~NativeWidget() = default;
    QWidget *widget_;
};

QWidget *WidgetOf(const vcl::ControlPeer *peer) {
    return dynamic_cast<const NativeWidget &>(*peer).widget_;
}

template <class Base> class WidgetPeer : public Base, public NativeWidget {
  public:
    WidgetPeer(QWidget *widget, vcl::Bounds b) : NativeWidget(widget) {
        widget_->setGeometry(b.left, b.top, b.width, b.height);
    }
    bool Enabled() const override { return widget_->isEnabled(); }
    void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
    void SetHint(const AnsiString &hint) override { widget_->setToolTip(OnScreen(hint)); }
    bool TabStop() const override { return widget_->focusPolicy() & Qt::TabFocus; }
};

using ControlPeer = WidgetPeer<vcl::ControlPeer>;

// What is to be done for assistive technology once it comes: the toolkit's accessibility starts
// when a screen reader asks for it, which may be after the dialog is up.
class ForReaders : public QAccessible::ActivationObserver {
  public:
    static ForReaders &Get() {
        static ForReaders *const observer = [] {
            auto *o = new ForReaders; // lives until the process ends, as the toolkit's list does
            QAccessible::installActivationObserver(o);
            return o;
        }();
        return *observer;
    }
    void Add(const void *owner, std::function<void()> work) { work_[owner] = std::move(work); }
    void Remove(const void *owner) { work_.erase(owner); }
    void accessibilityActiveChanged(bool active) override {
        active_ = active;
        if (active)
            for (auto &[owner, work] : work_)
                work();
    }
    // Whether assistive technology is listening: the platform says so, or told the toolkit.
    bool Active() const { return active_ || QAccessible::isActive(); }

  private:
    std::map<const void *, std::function<void()>> work_;
    bool active_ = false;
};

// Listening from the toolkit's start on, before anything can turn accessibility on.
void ListenForReaders() {
    ForReaders::Get();
}
Q_COREAPP_STARTUP_FUNCTION(ListenForReaders)

class ComboPeer : public WidgetPeer<vcl::ComboPeer> {
  public:
    ComboPeer(QWidget *parent, vcl::Bounds b)
        : WidgetPeer(new ComboBoxWidget(parent), b), box_(static_cast<QComboBox *>(widget_)) {
        ForReaders::Get().Add(this, [this] { MirrorSelection(true); });
        box_->setEditable(false);
        box_->setFocusPolicy(Qt::StrongFocus);
        box_->setMaxVisibleItems(8);
        vcl::RegisterListAccessible(box_);
        // `activated` comes only from the user's picks, by mouse or keyboard.
        QObject::connect(box_, &QComboBox::activated, box_, [this](int) {
            if (Picked)
                Picked();
        });
        // The program's own selections are made with the list's signals blocked and mirror
        // themselves; this catches the user's.
        QObject::connect(box_, &QComboBox::currentIndexChanged, box_,
                         [this](int) { MirrorSelection(); });
    }
    ~ComboPeer() override { ForReaders::Get().Remove(this); }
    void Append(const AnsiString &text) override {
        const QSignalBlocker quiet(box_);
        box_->addItem(OnScreen(text));
    }
    void Clear() override {
        const QSignalBlocker quiet(box_);
        box_->clear();
    }
    void Select(int index) override {
        {
            const QSignalBlocker quiet(box_);
            box_->setCurrentIndex(index);
        }
        MirrorSelection();
    }
    int Selected() const override { return box_->currentIndex(); }
    // The label's buddy relation names the list; its tooltip describes it (accessible.cpp).
    void SetLabel(vcl::ControlPeer *panel, const AnsiString &, const AnsiString &) override {
        if (auto *label = panel ? qobject_cast<QLabel *>(WidgetOf(panel)) : nullptr)
            label->setBuddy(box_);
    }

  private:
    // Keeps the selection of the (hidden) drop-down in step with the selected entry, where
    // assistive technology reads it. Its current item stays: a new current item of a list view
    // is a focus change to a screen reader, which would then leave the focused control for
    // this list (a refill of the video modes would announce them while the driver list has
    // the focus).
    // The drop-down is made at its first use, which costs the start-up more than all the
    // lists' entries: until a screen reader or the popup has made it, there is nothing to keep in
    // step (the popup selects the current entry itself as it opens). `always`: make it now.
    void MirrorSelection(bool always = false) {
        if (!always && !ForReaders::Get().Active() && !box_->findChild<QAbstractItemView *>())
            return;
        QItemSelectionModel *selection = box_->view()->selectionModel();
        const int index = box_->currentIndex();
        if (index < 0)
            selection->clear();
        else
            selection->select(box_->model()->index(index, box_->modelColumn()),
                              QItemSelectionModel::ClearAndSelect);
    }
    QComboBox *box_;
};

class ButtonPeer : public WidgetPeer<vcl::ButtonPeer> {
  public:
    ButtonPeer(QWidget *parent, vcl::Bounds b, const AnsiString &caption)
        : WidgetPeer(new BitBtnWidget(OnScreen(caption), parent), b) {
        auto *button = static_cast<QPushButton *>(widget_);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(button, &QPushButton::clicked, button, [this] {
            if (Clicked)
                Clicked();
        });
    }
};

class FormPeer : public vcl::FormPeer {
  public:
    FormPeer() : widget_(new FormWidget) {
        vcl::RegisterDialogAccessible(widget_);
        // The dialog's texts are German (its hints English): its controls say so to assistive
        // technology, which reads the language from the text of the lists.
        widget_->setLocale(QLocale(QLocale::German, QLocale::Germany));
        // "MS Sans Serif" 8 pt: 11 pixels at 96 dpi, grown with the resolution. Where that face
        // is missing, a sans-serif face of the same pixel height stands in.
        QFont font;
        QStringList faces = {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
        // A face that is not installed is not asked for: the toolkit would look through every
        // installed face for a stand-in before it tries the next name.
        if (!QFontDatabase::hasFamily(faces.front()))
            faces.removeFirst();
        font.setFamilies(faces);
        font.setStyleHint(QFont::SansSerif);
        const int dpi = PixelsPerInch();
        font.setPixelSize(dpi == 96 ? 11 : (11 * dpi + 48) / 96);
        widget_->setFont(font);
        widget_->setAutoFillBackground(true);
        widget_->setBackgroundRole(QPalette::Button); // the button face colour
    }
    ~FormPeer() override { delete widget_; }

    int TextHeight() const override { return QFontMetrics(widget_->font()).height(); }
    int PixelsPerInch() const override {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    }
    void SetCaption(const AnsiString &caption) override {
        widget_->setWindowTitle(OnScreen(caption));
    }
    void SetPlacement(int left, int top, int clientWidth, int clientHeight) override {
        widget_->setFixedSize(clientWidth, clientHeight);
        widget_->move(left, top);
    }
    std::unique_ptr<vcl::ComboPeer> NewComboBox(vcl::Bounds b, int) override {
        return std::make_unique<ComboPeer>(widget_, b);
    }
    std::unique_ptr<vcl::ControlPeer> NewPanel(vcl::Bounds b, const AnsiString &caption) override {
        auto *label = new QLabel(widget_);
        label->setTextFormat(Qt::PlainText);
        label->setText(OnScreen(caption));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setFocusPolicy(Qt::NoFocus);
        return std::make_unique<ControlPeer>(label, b);
    }
    std::unique_ptr<vcl::ControlPeer> NewBevel(vcl::Bounds b) override {
        return std::make_unique<ControlPeer>(new BevelWidget(widget_), b);
    }
    std::unique_ptr<vcl::ControlPeer> NewImage(vcl::Bounds b, const AnsiString &resource) override {
        auto *label = new QLabel(widget_);
        // The format is known from the name: asking the reader to guess would load every image
        // plugin at start-up just to look at the file.
        const QString path = OnScreen(resource);
        QImage image = ReadPlainBitmap(path);
        if (image.isNull()) {
            QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
            reader.setAutoDetectImageFormat(false);
            image = reader.read();
        }
        label->setPixmap(QPixmap::fromImage(std::move(image)));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFocusPolicy(Qt::NoFocus);
        return std::make_unique<ControlPeer>(label, b);
    }
    std::unique_ptr<vcl::ButtonPeer> NewButton(vcl::Bounds b, const AnsiString &caption) override {
        return std::make_unique<ButtonPeer>(widget_, b, caption);
    }
    void Loading(const std::vector<vcl::ControlPeer *> &tabOrder) override {
        // The hidden window exists, with its title, before OnCreate runs.
        widget_->winId();
        QWidget *previous = nullptr;
        for (vcl::ControlPeer *p : tabOrder) {
            if (!p->TabStop())
                continue;
            QWidget *w = WidgetOf(p);
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    void Loaded() override {}
    void Show() override { widget_->show(); }
    void Close() override { widget_->close(); }

    QWidget *widget_;
};

} // namespace

namespace vcl {

std::unique_ptr<FormPeer> NewFormPeer(TForm *) {
    return std::make_unique<::FormPeer>();
}

QWidget *Widget(const TControl *control) {
    return WidgetOf(control->Peer());
}

QWidget *Widget(const TForm *form) {
    return static_cast<::FormPeer *>(form->Peer())->widget_;
}

} // namespace vcl

void ShowErrorBox(const AnsiString &caption, const AnsiString &text) {
    QMessageBox box(QMessageBox::Critical, OnScreen(caption), OnScreen(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// ---- TApplication

namespace {
int qtArgc = 1;
char qtArgv0[256] = "korvane-setup";
char *qtArgv[] = {qtArgv0, nullptr};

} // namespace

AnsiString ExecutableName() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? AnsiString("korvane-setup") : QFileInfo(path).fileName().toStdString();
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
    // The form scales itself at another resolution (font by the resolution, layout by the text
    // height, the corner kept): Qt's own scaling would scale it all again, corner included.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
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
    if (QApplication::instance()) { // set up already: by a host (a test), or for the folder choice
        return;
    }
    const AnsiString name = ExecutableName();
    name.copy(qtArgv0, sizeof qtArgv0 - 1);
    StartQt(); // lives until the process ends
    QApplication::setApplicationName(QString::fromStdString(Title()));
    const QString icon = QStringLiteral(":/assets/mainicon.ico");
    const QImage plain = ReadPlainIcon(icon);
    QApplication::setWindowIcon(plain.isNull() ? QIcon(icon) : QIcon(QPixmap::fromImage(plain)));
}

void TApplication::Run() {
    if (mainForm_)
        mainForm_->Show();
    QApplication::exec();
}

void TApplication::Terminate() {
    QApplication::quit();
}
