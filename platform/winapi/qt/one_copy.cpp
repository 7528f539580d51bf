// The one-copy rule on X. The first copy holds a lock on a file in the user's private folder for
// as long as it runs (the kernel lets go of it however the process ends; the file is never
// inherited by the programs it starts), and marks its dialog's X window, as soon as that exists,
// with a seal of the window's id under the user's key. A second copy that finds the lock held
// looks for a top-level window with a valid mark: no other user can take the lock (the folder
// is closed to others), and no other X client can make a mark that holds (the key is the user's
// alone, and a mark copied from the dialog is the seal of the dialog's id, not of the window it
// is copied to). Titles are never looked at.
#include "platform/winapi/one_copy.h"

#include "platform/unix/seal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status) would otherwise reach Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr const char *kMarkProperty = "_KORVANE_SETUP_DIALOG";

// What the mark seals: the window's id, under a name of its own, so that no other seal of ours
// (the display tests' lock seals its window's id too) passes for a dialog's mark.
std::string MarkText(unsigned long window) {
    return "setup-dialog " + std::to_string(window);
}

// ---- the lock

// The lock's file name: one for each machine and X display. ":0" and ":0.0" are one display, so
// the screen number is left off; the machine's name is there for a home folder that several
// machines share (~/.cache is the private folder where there is no runtime folder).
std::string LockName(std::string display) {
    if (const size_t colon = display.rfind(':'); colon != std::string::npos)
        if (const size_t dot = display.find('.', colon); dot != std::string::npos)
            display.resize(dot);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string name = std::string(host) + display;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-')
            c = '_';
    if (name.size() > 100)
        name = userseal::Seal(name).value_or(name.substr(0, 100));
    return "one-copy-" + name + ".lock";
}

// The lock file, opened (made when missing) only as a plain file of the user's; -1 otherwise.
int OpenLock(const std::string &path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat s {};
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes the lock, waiting up to `ms` for a copy that holds it to end.
bool TakeLock(int fd, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---- the first copy: its dialog's window marked

std::string dialogCaption;
int heldLock = -1; // held until the process ends

int IgnoreXError(Display *, XErrorEvent *) {
    return 0;
}

// The mark goes through a connection of its own, synchronised before Qt can map the window:
// whoever sees the dialog shown sees its mark.
void Mark(unsigned long window) {
    static unsigned long marked = 0;
    if (window == marked)
        return;
    const std::optional<std::string> seal = userseal::Seal(MarkText(window));
    Display *x = seal ? XOpenDisplay(nullptr) : nullptr;
    if (!x)
        return;
    const auto previous = XSetErrorHandler(IgnoreXError);
    XChangeProperty(x, window, XInternAtom(x, kMarkProperty, False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(seal->data()),
                    static_cast<int>(seal->size()));
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    marked = window;
}

// Sees every top-level widget get its native window (or its title) and marks the one that has
// the dialog's caption.
class DialogMarker : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if ((event->type() == QEvent::WinIdChange || event->type() == QEvent::WindowTitleChange) &&
            object->isWidgetType()) {
            const auto *widget = static_cast<const QWidget *>(object);
            if (widget->isWindow() && widget->internalWinId() &&
                widget->windowTitle() == QString::fromUtf8(dialogCaption.c_str()))
                Mark(static_cast<unsigned long>(widget->internalWinId()));
        }
        return false;
    }
};

void WatchForTheDialog() {
    QCoreApplication::instance()->installEventFilter(
        new DialogMarker(QCoreApplication::instance()));
}

// ---- the second copy: the first one's dialog found and brought to the front

// A property of `format` and `type` as its items; empty when it is missing or of another kind.
template <typename Item>
std::vector<Item> Property(Display *x, Window window, Atom property, Atom type, int format,
                           long most) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<Item> values;
    if (XGetWindowProperty(x, window, property, 0, most, False, type, &actualType, &actualFormat,
                           &items, &after, &data) == Success &&
        actualType == type && actualFormat == format && data) {
        // Xlib gives 32-bit items as longs.
        if constexpr (sizeof(Item) == 1)
            values.assign(data, data + items);
        else
            values.assign(reinterpret_cast<const long *>(data),
                          reinterpret_cast<const long *>(data) + items);
    }
    if (data)
        XFree(data);
    return values;
}

bool CarriesTheMark(Display *x, Window window, Atom mark) {
    const std::vector<unsigned char> seal =
        Property<unsigned char>(x, window, mark, XA_STRING, 8, 16);
    return !seal.empty() &&
           userseal::Sealed(
               MarkText(window),
               std::string_view(reinterpret_cast<const char *>(seal.data()), seal.size()));
}

// The windows up to `depth` levels below `parent`: the top-level windows are the root's
// children, or under a window manager that frames them, their children (or a level further).
void WindowsBelow(Display *x, Window parent, int depth, std::vector<Window> &windows) {
    Window root = None, up = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, parent, &root, &up, &children, &count))
        return;
    for (unsigned int i = 0; i < count && windows.size() < 20000; ++i) {
        windows.push_back(children[i]);
        if (depth > 1)
            WindowsBelow(x, children[i], depth - 1, windows);
    }
    if (children)
        XFree(children);
}

// The first copy's dialog: among the window manager's clients (_NET_CLIENT_LIST), which lists
// only windows it manages, and then the window tree, which also holds a dialog never shown.
Window FindDialog(Display *x) {
    const Window root = DefaultRootWindow(x);
    const Atom mark = XInternAtom(x, kMarkProperty, False);
    std::vector<Window> windows =
        Property<Window>(x, root, XInternAtom(x, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, 4096);
    WindowsBelow(x, root, 3, windows);
    for (const Window window : windows)
        if (CarriesTheMark(x, window, mark))
            return window;
    return None;
}

// Shown: on the screen, or minimised (the window manager unmaps a minimised window but keeps it
// in the iconic state). A window never shown, or hidden again, is in neither.
bool Shown(Display *x, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable)
        return true;
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    const std::vector<long> state = Property<long>(x, window, wmState, wmState, 32, 2);
    return !state.empty() && (state[0] == NormalState || state[0] == IconicState);
}

bool WindowManagerSupports(Display *x, const char *name) {
    const Atom wanted = XInternAtom(x, name, False);
    for (const long atom : Property<long>(
             x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, 4096))
        if (static_cast<Atom>(atom) == wanted)
            return true;
    return false;
}

// Asks the window manager to activate the window, which also un-minimises it. The request says
// it comes from a pager, that is on the player's behalf: window managers honour that whatever
// their rules against windows that take the focus by themselves. Without a window manager the
// window is raised and given the focus.
void BringToFront(Display *x, Window window) {
    if (WindowManagerSupports(x, "_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // source: a pager
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;
        XSendEvent(x, DefaultRootWindow(x), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(x, window);
        XSetInputFocus(x, window, RevertToParent, CurrentTime);
    }
    XSync(x, False);
}

} // namespace

bool AnotherCopyRuns(const char *caption) {
    // Without an X display there is no dialog to share: the dialog's start says why it has none.
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    // Without a private folder there is no place for a lock that no other user can take or
    // plant, so there is no one-copy rule: every copy opens its own dialog.
    const std::optional<std::string> folder = userseal::PrivateFolder();
    if (!folder)
        return false;
    const int lock = OpenLock(*folder + "/" + LockName(display));
    if (lock < 0)
        return false;
    // A copy that is just ending (started again at once, say) is waited for.
    auto first = [&] {
        heldLock = lock;
        dialogCaption = caption;
        qAddPreRoutine(WatchForTheDialog); // at once when Qt is set up already
        return false;
    };
    if (TakeLock(lock, 2000))
        return first();
    Display *x = XOpenDisplay(nullptr);
    if (!x) { // the dialog could not open either
        close(lock);
        return true;
    }
    const auto previous = XSetErrorHandler(IgnoreXError); // windows may go meanwhile
    Window dialog = FindDialog(x);
    // None yet (the first copy is starting) or none any more (it is ending): a little longer.
    if (dialog == None) {
        if (TakeLock(lock, 3000)) {
            XSetErrorHandler(previous);
            XCloseDisplay(x);
            return first();
        }
        dialog = FindDialog(x);
    }
    // A hidden dialog is the first copy's during its display tests: left alone.
    if (dialog != None && Shown(x, dialog))
        BringToFront(x, dialog);
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    close(lock);
    return true;
}
