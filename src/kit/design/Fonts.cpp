#include "kit/design/Fonts.h"

#include <QFile>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace roza::Fonts {

namespace {

struct Loaded {
    QString system;     // family name of the system face, empty when missing
    QString monospaced; // of the monospaced face
    QStringList cjk;    // the CJK families
};

Loaded loaded;

// How many faces a font file holds: a collection says so in its header, any other file is one face.
int facesIn(const QString& file) {
    QFile font(file);
    if (!font.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = font.read(12);
    if (head.size() < 12 || !head.startsWith("ttcf")) return 1;
    const auto byte = [&](int at) { return std::uint32_t(static_cast<unsigned char>(head[at])); };
    return int(byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11));
}

// The family of each face of `file`, in the order of its faces, as the desktop's font configuration
// already holds them from its caches; nothing unless it holds every face of the file.
std::optional<QStringList> knownFamiliesOf(const QString& file) {
    const int faces = facesIn(file);
    if (faces <= 0) return std::nullopt;
    const QByteArray path = QFile::encodeName(file);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::vector<std::optional<QString>> byFace(static_cast<std::size_t>(faces));
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            int index = -1;
            FcChar8* family = nullptr;
            if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) continue;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
            if (index >= 0 && index < faces)
                byFace[std::size_t(index)] = QString::fromUtf8(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    QStringList families;
    for (const std::optional<QString>& family : byFace) {
        if (!family) return std::nullopt;
        families << *family;
    }
    return families;
}

// The families of `files`, each added to the program's own faces. With `knownFirst`, a file whose
// every face the desktop's font configuration already holds is not added again: its faces are in
// Qt's database from fontconfig's caches, and adding them would query every character of every face
// once more (tens of milliseconds for a CJK collection).
QStringList addFiles(const QStringList& files, bool knownFirst = false) {
    QStringList families;
    const auto take = [&](const QStringList& more) {
        for (const QString& family : more)
            if (!families.contains(family)) families << family;
    };
    for (const QString& file : files) {
        if (!QFile::exists(file)) continue;
        if (knownFirst) {
            if (const std::optional<QStringList> known = knownFamiliesOf(file)) {
                take(*known);
                continue;
            }
        }
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) continue;
        take(QFontDatabase::applicationFontFamilies(id));
    }
    return families;
}

QString firstOf(const QStringList& families, const QString& wanted) {
    for (const QString& family : families)
        if (family == wanted) return family;
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

void load() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QString inter = "/usr/share/fonts/opentype/inter/";
        const QString mono = "/usr/share/fonts/truetype/jetbrains-mono/";
        const QString noto = "/usr/share/fonts/opentype/noto/";
        const QStringList weights{"Regular", "Medium", "SemiBold", "Bold", "Light"};
        QStringList interFiles, monoFiles;
        for (const QString& weight : weights) {
            interFiles << inter + "Inter-" + weight + ".otf";
            monoFiles << mono + "JetBrainsMono-" + weight + ".ttf";
        }
        loaded.system = firstOf(addFiles(interFiles), "Inter");
        loaded.monospaced = firstOf(addFiles(monoFiles), "JetBrains Mono");
        const QStringList cjkFiles{noto + "NotoSansCJK-Regular.ttc", noto + "NotoSansCJK-Bold.ttc"};
        for (const QString& family : addFiles(cjkFiles, true))
            if (family.contains("JP") || family.contains("SC") || family.contains("TC") || family.contains("KR"))
                loaded.cjk << family;
    });
}

QStringList systemFamilies() {
    load();
    QStringList families;
    if (!loaded.system.isEmpty()) families << loaded.system;
    families << loaded.cjk;
    if (families.isEmpty()) families << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return families;
}

QStringList monospacedFamilies() {
    load();
    QStringList families;
    if (!loaded.monospaced.isEmpty()) families << loaded.monospaced;
    families << loaded.cjk;
    if (families.isEmpty()) families << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return families;
}

QFont make(const QStringList& families, double size, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    // Sizes are in points of the interface, which are device-independent pixels here; the tokens'
    // sizes are whole numbers.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(true);
    return font;
}

} // namespace roza::Fonts
