#include "desktop/PictureFile.h"

#include "base/Files.h"

#include <QBuffer>

#include <filesystem>
#include <string_view>

namespace roza {

bool writePicture(const QImage& picture, const QString& path, const char* format, int quality) {
    if (picture.isNull()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format, quality) || bytes.isEmpty()) return false;
    return writePictureBytes(bytes, path);
}

bool writePictureBytes(const QByteArray& bytes, const QString& path) {
    try {
        writeReplacing(std::filesystem::path(path.toStdString()),
                       std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const FileError&) {
        return false; // nothing new stands at the path: the picture is missing, as a failed write leaves it
    }
    return true;
}

} // namespace roza
