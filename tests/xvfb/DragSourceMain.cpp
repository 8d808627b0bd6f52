// Another program's drag, for the live checks on a private X server: a small window at the top-left
// of the screen that starts a real drag of the files named on its command line (Qt's own drag, as a
// file manager or a browser would start one) when the left button goes down on it, and exits three
// seconds after that drag has ended. Driven by the check's fake pointer (XTest); it prints "ready" when shown,
// "dragging" as its drag begins and "accepted" when the window under the pointer takes the drop.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> files) : files_(std::move(files)) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(0, 0, 160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        std::printf("dragging\n");
        std::fflush(stdout);
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(files_);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            if (action == Qt::IgnoreAction) return;
            std::printf("accepted\n");
            std::fflush(stdout);
        });
        drag->exec(Qt::CopyAction);
        // A source lives on after its drag, as a file manager does: the drop's taker may ask for the
        // data a moment later.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(200, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

private:
    QList<QUrl> files_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (int at = 1; at < argc; ++at) files.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[at])));
    DragSource source(files);
    source.show();
    return app.exec();
}
