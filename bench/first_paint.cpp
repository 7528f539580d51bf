// The first-paint hook: an application-wide event filter that waits for the first Paint of a
// top-level window, lets that repaint finish, then prints the time and ends the process.
#include "bench/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintFilter : public QObject {
  public:
    explicit FirstPaintFilter(const char *title) : title_(QString::fromUtf8(title)) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow() &&
            static_cast<QWidget *>(watched)->windowTitle() == title_) {
            seen_ = true;
            // Queued: the window's children paint and the frame is flushed before this runs.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    std::printf(
                        "first_paint_ns=%lld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                    std::fflush(stdout);
                    // Teardown is not part of the start-up; both programs skip it alike.
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QString title_;
    bool seen_ = false;
};

} // namespace

void QuitAfterFirstPaint(const char *windowTitle) {
    qApp->installEventFilter(new FirstPaintFilter(windowTitle));
}
