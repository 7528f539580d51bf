// The window lookup on Qt: a handle is the native window id of a top-level widget.
#include "winuser.h"

#include <QApplication>
#include <QWidget>

namespace {
// Handles are native window ids cast to pointers, and both lookups scan Qt's current top-level
// widgets, so a handle is only compared, never dereferenced, and a stale one simply finds no
// match.
HWND HandleOf(const QWidget *w) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w->internalWinId()));
}

QWidget *WidgetOf(HWND window) {
    if (!window)
        return nullptr;
    // internalWinId, unlike winId, does not create a native window: a widget without one gives 0
    // and is skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() && HandleOf(w) == window)
            return w;
    return nullptr;
}
} // namespace

HWND FindWindowA(const char *className, const char *windowName) {
    if (className || !windowName || !QApplication::instance())
        return nullptr;
    const QString title = QString::fromUtf8(windowName);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->internalWinId() && w->windowTitle().compare(title, Qt::CaseInsensitive) == 0)
            return HandleOf(w);
    return nullptr;
}

bool IsWindow(HWND window) {
    return WidgetOf(window) != nullptr;
}

bool SetForegroundWindow(HWND window) {
    QWidget *w = WidgetOf(window);
    if (!w)
        return false;
    // A hidden window is neither shown nor raised, yet the call still returns true.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}
