#pragma once

// The program's faces: Inter for the system face, JetBrains Mono for the monospaced one and Noto CJK
// for the scripts neither covers. They are loaded by file from the system's font folders, so text
// measures the same on every machine whatever the desktop's own font settings say. A Noto CJK
// collection that the desktop's font configuration already holds face for face (the very same file)
// is taken from there rather than read a second time.

#include <QFont>
#include <QString>
#include <QStringList>

namespace roza::Fonts {

// Loads the faces once (later calls do nothing). A face whose files are missing is left out and
// its family falls back to the desktop's default.
void load();

// Families in fallback order, for the system face and the monospaced face.
QStringList systemFamilies();
QStringList monospacedFamilies();

// A font of a family list at a size in points (device-independent pixels) and a weight, hinting off.
QFont make(const QStringList& families, double size, QFont::Weight weight);

} // namespace roza::Fonts
