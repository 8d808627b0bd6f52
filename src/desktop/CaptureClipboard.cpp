#include "desktop/CaptureClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <filesystem>

namespace roza::Capture {

Clipboard readPasteboard() {
    Clipboard clipboard;
    const QClipboard* board = QGuiApplication::clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data) return clipboard;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && !png.isEmpty())
            clipboard.png = png.toStdString();
    }
    if (data->hasText()) clipboard.text = data->text().toStdString();
    return clipboard;
}

bool screenCanBeCaptured() {
    std::error_code error;
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           std::filesystem::exists(std::filesystem::path(kCaptureTool), error);
}

} // namespace roza::Capture
