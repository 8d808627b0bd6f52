/*
 * Reads the clipboard's picture and text for a paste and, independently of that, tells whether
 * this session can take a screenshot.
 */
#include "desktop/CaptureClipboard.h"

#include "desktop/Permissions.h"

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
    // A picture that can't be decoded or encoded is left out without a word, and the text is still
    // read.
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

std::optional<std::string> whyNoCapture() {
    // Wayland has to be settled first, because the next check refuses every platform but xcb.
    if (Permissions::waylandSession()) return std::nullopt;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::string(kNoScreenHere);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(kCaptureTool), error)) return std::string(kNoCaptureTool);
    return std::nullopt;
}

} // namespace roza::Capture
