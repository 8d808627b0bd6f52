/*
 * Stages a sample save notice over a backdrop window and writes a picture of the two as they
 * overlap. start() reads the environment and loads the pictures at once; two chained timers then
 * show the windows and, later, take the picture. The notice goes through NotchCenter::stage(),
 * which starts no hide timer, so staging it doesn't limit how long it stays up for the picture.
 */
#include "UI/Notch/NoticeShot.h"

#include "kit/design/Colours.h"
#include "kit/OverlaySnapshot.h"
#include "UI/Notch/NotchPanel.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchWindow.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace roza::NoticeShot {

namespace {

constexpr int backdropWidth = 330;
constexpr int backdropHeight = 220;

// The window behind the notice: its picture stretched to fill it, or the window's own colour.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QImage picture)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          picture_(std::move(picture)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(backdropWidth, backdropHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Painted first so that the colour shows where there is no picture or where the picture is
        // transparent.
        painter.fillRect(rect(), Colours::background.color());
        if (!picture_.isNull()) painter.drawImage(QRectF(rect()), picture_);
    }

private:
    QImage picture_;
};

// An unset variable, an empty one and a file that can't be read all end as a null image, which
// callers test with isNull().
QImage pictureAt(const std::optional<std::string>& path) {
    if (!path || path->empty()) return {};
    return QImage(QString::fromStdString(*path));
}

} // namespace

void start(QWidget* mainWindow, const QString& path, const EnvironmentTable& environment) {
    const NotchShape shape =
        processEnvironmentValue("ROZA_NOTICE_SHAPE", environment) == "glass" ? NotchShape::glass : NotchShape::notch;
    QImage thumb = pictureAt(processEnvironmentValue("ROZA_NOTICE_THUMB", environment));
    if (thumb.isNull()) thumb = OverlaySnapshot::samplePicture();
    QImage backdropPicture = pictureAt(processEnvironmentValue("ROZA_NOTICE_BACKDROP", environment));
    NotchMessage notice = NotchMessage::of(NotchMessage::Kind::saved, "Poster", "Added to Posters");
    notice.thumb = std::filesystem::path("sample picture");
    notice.itemID.emplace(1, 'x');
    // The main window may be gone when the timer fires; the QPointer is then null and a 1280 x 800
    // rectangle at the origin takes its place.
    QPointer<QWidget> main(mainWindow);
    QTimer::singleShot(2000, [main, path, shape, thumb, backdropPicture, notice] {
        const QRect frame = main ? main->frameGeometry() : QRect(0, 0, 1280, 800);
        const int cx = frame.center().x();
        // Both windows live until the application ends.
        auto* backdrop = new Backdrop(backdropPicture);
        // With the fallback rectangle cx is 639, so the backdrop's left edge is 639 - 165 = 474
        // and the panel's is 639 - 190 = 449.
        backdrop->move(cx - backdropWidth / 2, frame.top());
        backdrop->show();
        NotchPanel& panel = NotchWindow::panel();
        panel.move(cx - 190, frame.top());
        NotchCenter::shared().stage(notice, shape, false);
        panel.showPicture(thumb);
        panel.show();
        // What the screen shows there: the backdrop with the notice hanging from its top edge, the
        // notch window cut to the backdrop's width.
        QTimer::singleShot(1500, [backdrop, &panel, path] {
            OverlaySnapshot::writeScreenRect(path, backdrop->geometry(), {backdrop, &panel});
        });
    });
}

} // namespace roza::NoticeShot
