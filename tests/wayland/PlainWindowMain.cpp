// A plain Qt program: one window, nothing more. The KWin row puts it in front of the program's window,
// and bench/KwinWindowBench.cpp times how long its window takes to show under KWin beside how long
// the program's own takes, in the same session.
//   roza_plain_window <title>
// Runs until it is ended.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argc > 1 ? argv[1] : "Plain Qt window"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
