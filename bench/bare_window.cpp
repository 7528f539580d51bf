// Floor of the start-up benchmark: a bare Qt window of the dialog's client size (434 x 326)
// that quits after its first painted frame. With --label it also shows one line of text: the
// reference for what starting the toolkit's font system costs, which any window with text pays.
//   bench-bare-window [--label]
#include "bench/first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const char *title = "Korvane bench floor";
    QuitAfterFirstPaint(title);
    QWidget window;
    window.setFixedSize(434, 326);
    window.setWindowTitle(title);
    if (argc > 1 && !std::strcmp(argv[1], "--label"))
        (new QLabel("3D-Grafikkarten", &window))->setGeometry(8, 168, 129, 25);
    window.show();
    return QApplication::exec();
}
