#pragma once

// Pictures written to files that others read by their names (check and snapshot pictures, film frames,
// test photos): encoded in memory first, then written whole under a hidden name beside the file,
// flushed and renamed into place, so that a picture that cannot be made or a write cut short leaves no
// part of one under the name.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace roza {

// Writes the picture encoded as `format` ("PNG", or "JPEG" at `quality`, -1 for the encoder's own) to
// `path`, in place of what stood there. False, with nothing new at the path, when the picture is null,
// cannot be encoded or cannot be written.
bool writePicture(const QImage& picture, const QString& path, const char* format = "PNG", int quality = -1);
// Bytes already encoded (a frame encoded once and written many times) written the same way.
bool writePictureBytes(const QByteArray& bytes, const QString& path);

} // namespace roza
