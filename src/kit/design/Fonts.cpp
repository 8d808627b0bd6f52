#include "kit/design/Fonts.h"

#include <QFile>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace roza::Fonts {

namespace {

struct Loaded {
    QString system;     // family name of the system face, empty when missing
    QString monospaced; // of the monospaced face
    QStringList cjk;    // the CJK families
};

Loaded loaded;

QStringList addFiles(const QStringList& files) {
    QStringList families;
    for (const QString& file : files) {
        if (!QFile::exists(file)) continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family)) families << family;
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
        for (const QString& family : addFiles({noto + "NotoSansCJK-Regular.ttc", noto + "NotoSansCJK-Bold.ttc"}))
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
