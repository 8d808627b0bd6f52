/*
 * Turns widgets, whole windows and icon glyphs into images, and ends a snapshot run with a printed
 * line. A window's picture is grabbed from the screen when the environment asks for that and the
 * grab works; otherwise the widget is rendered into a blank transparent bitmap, at the asked scale
 * or the view's own. A null image means that no picture could be made, and it travels up from the
 * bitmap makers to the writers. The glyph path is separate: it draws each icon at a fixed size and
 * stores the raw pixels as text in JSON.
 */
#include "shell/Snapshot.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/JSONWriter.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/SnapshotShows.h"
#include "kit/TitleBarButton.h"

#include <limits>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>

namespace roza::Snapshot {

std::optional<double> requestedScale(const std::optional<std::string>& value) {
    const std::optional<double> scale = numberIn(value);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negatives.
    if (!scale || !(*scale > 0)) return std::nullopt;
    return scale;
}

std::string decimal(double value) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return "0.0";
    std::string out(text, end);
    // A whole number such as 7 comes out of to_chars as "7" and gets ".0". "13.5" has its point
    // already, and the letters keep "1e+30", "inf" and "nan" from gaining a suffix that would
    // spoil them.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

QImage makeSnapshotBitmap(const QWidget& view, const QRect& rect) {
    if (const auto scale = requestedScale(Environment::value("ROZA_SNAPSHOT_SCALE"))) {
        const int w = int(*scale * rect.width());
        const int h = int(*scale * rect.height());
        // Also keeps a rect of zero width from reaching the division below.
        if (w <= 0 || h <= 0) return {};
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        // The ratio comes from the truncated width, not from the asked scale, so the picture stays
        // exactly as wide in points as the rect: at 1.5 a width of 333 gives 499 pixels and a
        // ratio of 499/333, about 1.4985.
        image.setDevicePixelRatio(double(w) / rect.width());
        image.fill(Qt::transparent);
        return image;
    }
    return ownSnapshotBitmap(view, rect);
}

QImage ownSnapshotBitmap(const QWidget& view, const QRect& rect) {
    const double own = view.devicePixelRatioF();
    QImage image(QSize(int(rect.width() * own), int(rect.height() * own)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(own);
    image.fill(Qt::transparent);
    return image;
}

QImage viewPicture(QWidget& view, Scale scale) {
    const QRect bounds(QPoint(), view.size());
    QImage picture = scale == Scale::own ? ownSnapshotBitmap(view, bounds) : makeSnapshotBitmap(view, bounds);
    if (picture.isNull()) return {};
    view.render(&picture, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    SnapshotShows::look(&view);
    return picture;
}

QImage captureCompositedWindow(QWidget& window) {
    QScreen* screen = window.screen();
    // Without a window handle there is no native window yet, and winId() would create one as a
    // side effect.
    if (!screen || !window.windowHandle()) return {};
    return screen->grabWindow(window.winId()).toImage();
}

QImage windowPicture(QWidget& window, Scale scale) {
    // An unset variable is an empty optional, which never equals "1". A grab that fails falls
    // through to drawing the window.
    if (scale == Scale::asked && Environment::value("ROZA_SNAPSHOT_COMPOSITED") == std::optional<std::string>("1"))
        if (QImage composited = captureCompositedWindow(window); !composited.isNull()) {
            SnapshotShows::look(&window);
            return composited;
        }
    return viewPicture(window, scale);
}

void writeWindowSnapshot(QWidget* window, const QString& path) {
    if (!window) return;
    const QImage picture = windowPicture(*window);
    if (picture.isNull()) return;
    writePicture(picture, path);
    // The window's own title-bar buttons that show, close, minimize and maximize in that order (in
    // full screen, leave full screen stands where maximize does), in window points from its top left.
    // A window whose title bar the desktop draws has none of its own.
    using Role = TitleBarButton::Role;
    const auto place = [](Role role) { return role == Role::close ? 0 : role == Role::minimize ? 1 : 2; };
    const QList<TitleBarButton*> buttons = window->findChildren<TitleBarButton*>();
    for (int slot = 0; slot < 3; ++slot) {
        // Searching once per slot gives the lines a fixed order, whatever order findChildren
        // returns the buttons in.
        const auto shown = std::find_if(buttons.begin(), buttons.end(), [&](const TitleBarButton* button) {
            return button->isVisible() && place(button->role()) == slot;
        });
        if (shown == buttons.end()) continue;
        const QPoint at = (*shown)->mapTo(window, QPoint());
        RunEnd::say("[snapshot] button x=" + decimal(at.x()) + " top=" + decimal(at.y()) +
                    " size=" + decimal((*shown)->width()) + "x" + decimal((*shown)->height()));
    }
    // The frame includes any border and title bar the desktop adds, so this size can exceed the
    // drawn picture's.
    const QRect frame = window->frameGeometry();
    RunEnd::endWith("[snapshot] window " + decimal(frame.width()) + "x" + decimal(frame.height()) + " → " +
                    path.toStdString());
}

void writeWindowPictureNamed(QWidget& window, const QString& prefix, const QString& name, Scale scale) {
    const QImage picture = windowPicture(window, scale);
    writePicture(picture, prefix + "-" + name + ".png");
}

QImage glyphPicture(const IconDrawing& glyph, int side) {
    // This format fixes the byte order as red, green, blue, alpha on every processor, which the
    // raw copy in glyphPixels relies on.
    QImage picture(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull()) return {};
    picture.fill(Qt::transparent);
    const DrawingAppearance light(Appearance::light);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    Icon{glyph, double(side), true}.paint(painter, QRectF(0, 0, side, side), Colours::black.color());
    return picture;
}

JSONObject glyphPixels() {
    constexpr int side = 36;
    JSONObject pixels;
    auto add = [&](const char* set, const std::vector<IconDrawing>& glyphs) {
        for (const IconDrawing& glyph : glyphs) {
            const QImage picture = glyphPicture(glyph, side);
            // The pixels are copied as one block of 36 x 36 x 4 = 5184 bytes, which is right only
            // while rows of 144 bytes follow each other without padding.
            if (picture.isNull() || picture.bytesPerLine() != side * 4) continue;
            const QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), side * side * 4);
            pixels.set(std::string(set) + "/" + glyph.name, JSONValue::string(bytes.toBase64().toStdString()));
        }
    };
    add("main", IconDrawing::allGlyphs());
    add("nav", IconDrawing::navSet());
    return pixels;
}

void writeGlyphPixels(const QString& path) {
    const JSONObject pixels = glyphPixels();
    JSONWriter writer(false);
    writer.writeValue(JSONValue::object(pixels));
    try {
        writeReplacing(std::filesystem::path(path.toStdString()), writer.bytes());
    } catch (const FileError&) {
        // No file: the row that reads it finds none, and the line still says where it was to be.
    }
    RunEnd::endWith("[snapshot] " + std::to_string(pixels.size()) + " icons → " + path.toStdString());
}

} // namespace roza::Snapshot
