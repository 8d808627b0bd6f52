#include "kit/OverlaySnapshot.h"

#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "desktop/ScreenCapture.h"
#include "kit/design/Colours.h"
#include "kit/SnapshotShows.h"
#include "kit/TokenSheet.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <set>

namespace roza::OverlaySnapshot {

QImage renderImage(QWidget& view, double width, std::optional<Appearance> appearance) {
    // The appearance of the run, as the application resolves it now, unless the caller names one.
    DrawingAppearance drawing(appearance.value_or(Appearances::effective()));
    const int w = int(std::lround(width));
    // A view narrower than the picture (its width fixed) is centred in it; the rest stays clear.
    const int viewWidth = std::min(w, view.maximumWidth());
    const int h = std::max(1, view.minimumHeight() == view.maximumHeight() ? view.maximumHeight()
                              : view.hasHeightForWidth()                   ? view.heightForWidth(viewWidth)
                                                                           : view.sizeHint().height());
    view.resize(viewWidth, h);
    view.ensurePolished();
    if (view.layout()) view.layout()->activate();
    constexpr double scale = 2;
    QImage image(QSize(int(w * scale), int(h * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view.render(&image, QPoint((w - viewWidth) / 2, 0), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
    SnapshotShows::look(&view);
    return image;
}

void renderView(QWidget& view, const QString& path, double width, std::optional<Appearance> appearance) {
    const QImage image = renderImage(view, width, appearance);
    if (image.isNull()) {
        // No picture to write (a zero width): no line either, and the run still ends.
        QCoreApplication::quit();
        return;
    }
    writePicture(image, path); // a write that fails leaves no picture; the line is still printed
    RunEnd::say("[snapshot] rendered " + std::to_string(image.width() / 2) + "x" + std::to_string(image.height() / 2) +
                " → " + path.toStdString());
    QCoreApplication::quit();
}

QImage samplePicture() {
    QImage image(QSize(320, 240), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSamplePicture(painter, QRectF(0, 0, 160, 120));
    painter.end();
    return image;
}

QImage captureScreen(const QRect& rect, const std::vector<QWidget*>& topmost) {
    SnapshotShows::lookAt(rect);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // One connection for the process: a film asks for a picture every frame.
        static ScreenCapture screen;
        if (!screen.connected()) return {};
        const QScreen* first = QGuiApplication::primaryScreen();
        const double scale = first ? first->devicePixelRatio() : 1.0;
        const QRect pixels =
            QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale).toAlignedRect();
        return screen.grab(screen.ownWindows({}), pixels);
    }
    const std::set<const QWidget*> later(topmost.begin(), topmost.end());
    QImage picture = ScreenCapture::grabWidgets(rect, later);
    bool any = !picture.isNull();
    if (!any) {
        picture = QImage(rect.size(), QImage::Format_RGB32);
        picture.fill(Qt::black);
    }
    QPainter painter(&picture);
    for (QWidget* widget : topmost) {
        if (!widget || !widget->isVisible() || !widget->geometry().intersects(rect)) continue;
        painter.drawPixmap(QRect(widget->geometry().topLeft() - rect.topLeft(), widget->size()), widget->grab());
        any = true;
    }
    painter.end();
    return any ? picture : QImage();
}

void writeScreenRect(const QString& path, const QRect& rect, const std::vector<QWidget*>& topmost) {
    writePicture(captureScreen(rect, topmost), path);
    QCoreApplication::quit();
}

void drawDeskBackdrop(QPainter& painter, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    const ColourToken* stops[] = {&Colours::boardBlue, &Colours::boardGreen, &Colours::boardGold,
                                  &Colours::boardMagenta};
    for (int i = 0; i < 4; ++i) gradient.setColorAt(i / 3.0, stops[i]->color());
    painter.fillRect(rect, gradient);
}

void drawSamplePicture(QPainter& painter, const QRectF& rect) {
    // The gradient runs at 35 degrees through the middle, corner to corner of the square it spans.
    const double angle = 35.0 * M_PI / 180.0;
    const QPointF middle = rect.center();
    const double reach = (std::abs(std::cos(angle)) * rect.width() + std::abs(std::sin(angle)) * rect.height()) / 2;
    const QPointF along(std::cos(angle) * reach, -std::sin(angle) * reach);
    QLinearGradient gradient(middle - along, middle + along);
    gradient.setColorAt(0, Colours::boardBlue.color());
    gradient.setColorAt(0.5, Colours::boardPurple.color());
    gradient.setColorAt(1, Colours::boardMagenta.color());
    painter.fillRect(rect, gradient);
    QColor card = Colours::gray0.color();
    card.setAlphaF(0.8f);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(card);
    painter.drawRoundedRect(
        rect.adjusted(rect.width() * 0.18, rect.height() * 0.3, -rect.width() * 0.18, -rect.height() * 0.3), 6, 6);
}

namespace {

// The sheet on the card colour, reaching under every edge.
class TokenSnapshot : public QWidget {
public:
    TokenSnapshot() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        body_ = new TokenSheetBody(this);
        layout->addWidget(body_);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return body_->heightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Colours::card.color());
    }

private:
    TokenSheetBody* body_;
};

} // namespace

QString flyoutPicturePath(const QString& path) {
    // Only the file's name: a folder named with ".png" is left as it is, so the picture is written
    // beside the root card's rather than into a folder that is not there.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = path.mid(slash + 1);
    name.replace(QStringLiteral(".png"), QStringLiteral("-flyout.png"));
    return path.left(slash + 1) + name;
}

QWidget* tokenPage() { return new TokenSnapshot; }

void renderTokens(const QString& path) {
    TokenSnapshot sheet;
    renderView(sheet, path, 1000);
}

} // namespace roza::OverlaySnapshot
