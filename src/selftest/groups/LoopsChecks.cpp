// The loops group: the looping glyphs the program draws in two ways give one picture at every
// point of their loop, in the light and the dark appearance: the backup cloud as its running view
// and as its drawn frame, and Ask AI's waiting dots as their moving view held at a moment and as the
// dots drawn for that moment.

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Chat/TypingDots.h"
#include "UI/Sidebar/CloudLoop.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace roza::SelfTest {

namespace {

constexpr int pixelsPerPoint = 8;

// A clear picture of width × height points at 8 pixels a point, drawn by `draw`.
QImage picture(int width, int height, const std::function<void(QImage&)>& draw) {
    QImage image(width * pixelsPerPoint, height * pixelsPerPoint, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelsPerPoint);
    image.fill(Qt::transparent);
    draw(image);
    return image;
}

// The fraction of pixels of which some byte differs by more than 48 between the two pictures, measured
// over the reference's size; 1 when either is missing.
double fractionApart(const QImage& reference, const QImage& other) {
    if (reference.isNull() || other.isNull()) return 1;
    const QImage a = reference.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage b = other.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = a.width();
    const int h = a.height();
    if (w * h == 0) return 0;
    if (b.width() < w || b.height() < h) return 1;
    long apart = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            bool differs = false;
            for (int c = 0; c < 4; ++c) differs = differs || std::abs(int(rowA[4 * x + c]) - int(rowB[4 * x + c])) > 48;
            if (differs) ++apart;
        }
    }
    return double(apart) / double(w * h);
}

// A view and the views in it, without a window's background: a plain container draws nothing.
void drawLayers(QWidget& view, QImage& image) { view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); }

std::string percent(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", fraction * 100);
    return text;
}

constexpr Appearance appearances[] = {Appearance::light, Appearance::dark};

} // namespace

void loops() {
    const bool reduce = IllustrationView::reduceMotion();
    const ColourToken& ink = Colours::secondaryInk;

    double cloudApart = 0;
    int cloudPairs = 0;
    for (Appearance appearance : appearances)
        for (double phase : {0.0, 0.2, 0.5, 0.85}) {
            DrawingAppearance drawing(appearance);
            const QImage drawn = picture(16, 16, [&](QImage& image) {
                QPainter painter(&image);
                CloudUpload::paint(painter, QRectF(0, 0, 16, 16), ink.color(), phase, reduce);
            });
            CloudLoopView view(ink, phase, reduce);
            view.setGeometry(0, 0, 16, 16);
            const QImage layered = picture(16, 16, [&](QImage& image) { drawLayers(view, image); });
            cloudApart = std::max(cloudApart, fractionApart(drawn, layered));
            ++cloudPairs;
        }
    check("the backup cloud drawn as layers matches the drawn one through its loop (most apart: " +
              percent(cloudApart) + " % of pixels)",
          cloudPairs > 0 && cloudApart < 0.01);

    // The dots in 26 × 10 points: drawn 4 points from the top, 10 apart; the moving view, which keeps the
    // 4 points above the dots for their rise, held at the same moment in a container of that size.
    double dotsApart = 0;
    int dotsPairs = 0;
    for (Appearance appearance : appearances)
        for (double t : {0.0, 0.25, 0.6, 1.0, 1.35}) {
            DrawingAppearance drawing(appearance);
            const QImage drawn = picture(26, 10, [&](QImage& image) {
                QPainter painter(&image);
                for (int i = 0; i < 3; ++i) TypingDots::waitingDot(painter, QPointF(10 * i, 4), i, t);
            });
            QWidget container;
            container.setGeometry(0, 0, 26, 10);
            auto* view = new DotsLoopView(t, &container);
            view->setGeometry(0, 0, 26, 10);
            const QImage layered = picture(26, 10, [&](QImage& image) { drawLayers(container, image); });
            dotsApart = std::max(dotsApart, fractionApart(drawn, layered));
            ++dotsPairs;
        }
    check("Ask AI's waiting dots drawn as layers match the drawn ones (most apart: " + percent(dotsApart) +
              " % of pixels)",
          dotsPairs > 0 && dotsApart < 0.01);
}

} // namespace roza::SelfTest
