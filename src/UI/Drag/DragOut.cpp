/*
 * Turns picked library items into one drag: ids become entries that have a file or address to
 * give, entries become pasteboard items and fanned pictures, and the finished drag goes to a
 * replaceable performer. The default performer runs a blocking QDrag, lets a refused picture glide
 * home and then reports the end. The flag `dragging` spans that whole time: it is set just before
 * the performer is called and cleared only through `Source::ended`, so every way out of a
 * performer has to reach that call.
 */
#include "UI/Drag/DragOut.h"

#include "base/JSONWriter.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "desktop/OverlayPanel.h"
#include "kit/DragSlideBack.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/Drag/DropToasts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace roza::DragOut {

namespace {

constexpr int kThumbPixels = 320;
constexpr double kMostSide = 160;
constexpr double kFallbackSide = 64;
constexpr std::size_t kDistinctPictures = 5;
constexpr double kFanStep = 8;

// The ratio of 2 stands in when there is no primary screen, so the picture code has a usable scale
// to divide by.
double screenScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

std::string idsJSON(const std::vector<std::string>& ids) {
    JSONWriter writer(false);
    writer.writeStringArray(ids);
    return writer.takeBytes();
}

bool fileExists(const std::string& path) {
    // The overload with an error code does not throw for a failed lookup; such a path simply
    // counts as missing.
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

// A picture of at most 320 pixels on its longest side, turned by its own orientation; none when the
// file cannot be read as one.
std::optional<QPixmap> thumbnail(const std::string& path, double scale) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Asking the reader for the smaller size lets it avoid handing back a huge picture: 4000 ×
    // 3000 pixels are read as 320 × 240. Smaller pictures are left at their own size.
    if (size.isValid() && std::max(size.width(), size.height()) > kThumbPixels) {
        size.scale(kThumbPixels, kThumbPixels, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Some formats cannot tell their size before reading, so the limit is applied again to the
    // picture that came out.
    if (std::max(image.width(), image.height()) > kThumbPixels)
        image = image.scaled(kThumbPixels, kThumbPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // The ratio turns pixels into points: 320 pixels at a ratio of 2 are shown 160 points wide.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QPixmap iconPicture(const QIcon& icon, double scale) {
    QPixmap pixmap = icon.pixmap(QSize(int(kFallbackSide), int(kFallbackSide)), scale);
    if (!pixmap.isNull()) pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// The pictures of the drag fanned out under the pointer, the first on top, as one picture, and the
// pointer's place in it.
std::pair<QPixmap, QPoint> fannedPicture(const Drag& drag) {
    QRectF bounds;
    for (const auto& item : drag.items) bounds = bounds.united(item.frame);
    // With no area to draw, the drag still goes ahead, only without a picture of its own.
    if (bounds.isEmpty()) return {QPixmap(), QPoint()};
    const double scale = screenScale();
    QPixmap out((bounds.size() * scale).toSize());
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // pixmap is returned.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRectF last;
        // Drawing runs from the last item to the first, which leaves the first on top of the pile.
        for (auto it = drag.items.rbegin(); it != drag.items.rend(); ++it) {
            // Items beyond the fifth all lie on one place with one picture: it is drawn once.
            if (it->frame == last && it->picture == 0) continue;
            last = it->frame;
            if (it->picture >= drag.pictures.size()) continue;
            const QPixmap& picture = drag.pictures[it->picture];
            if (picture.isNull()) continue;
            painter.drawPixmap(it->frame.translated(-bounds.topLeft()), picture, QRectF(picture.rect()));
        }
    }
    // The pointer is moved into the picture's own coordinates: a pointer at (100, 100) over bounds
    // starting at (20, 40) gives (80, 60).
    const QPointF hot = drag.pointer - bounds.topLeft();
    return {out, QPoint(int(std::lround(hot.x())), int(std::lround(hot.y())))};
}

void performWithQDrag(const Drag& drag) {
    QWidget* source = drag.source.data();
    // The widget may have gone since the drag was built. Reporting the end here keeps `dragging`
    // from staying true for a drag that never started.
    if (!source) {
        Source::shared().ended();
        return;
    }
    std::vector<Pasteboard::Written> written;
    written.reserve(drag.items.size());
    for (const auto& item : drag.items) written.push_back(item.pasteboard);
    auto* qdrag = new QDrag(source);
    // QDrag takes ownership of the data, hence the release from the smart pointer.
    qdrag->setMimeData(Pasteboard::mimeData(written).release());
    auto [picture, hot] = fannedPicture(drag);
    if (!picture.isNull()) {
        const bool composites = OverlayPanel::desktopComposites();
        picture = seeThrough(picture, composites);
        hot = pointerOnPicture(hot, composites);
        qdrag->setPixmap(picture);
        qdrag->setHotSpot(hot);
    }
    // Qt offers one set of operations for the whole drag and cannot tell inside from outside, so the
    // drag offers what is safe outside the program; the program's own targets take a copy.
    const Qt::DropAction action = qdrag->exec(Source::shared().operationMask(false), Qt::CopyAction);
    qdrag->deleteLater();
    // This uses the hot spot already adjusted for the picture that was shown, so the glide starts
    // exactly where the picture was let go.
    glideHomeIfRefused(action, picture, hot, QCursor::pos(), source, drag.pointer);
    Source::shared().ended();
}

} // namespace

bool dragging = false;

Source& Source::shared() {
    static Source source;
    return source;
}

Qt::DropActions Source::operationMask(bool insideApplication) const {
    if (insideApplication) return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
    return Qt::CopyAction;
}

void Source::ended() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Either test is enough to clear the flag at once. From another thread the change is posted,
    // because the flag is a plain bool with no lock.
    if (MainActor::isMainThread() || (app && QThread::currentThread() == app->thread())) {
        dragging = false;
        return;
    }
    MainActor::post([] { dragging = false; });
}

std::vector<std::string> idsToDrag(const std::string& pressed, const std::vector<std::string>& picked, bool trash) {
    if (trash) return {};
    if (picked.size() < 2 || std::find(picked.begin(), picked.end(), pressed) == picked.end()) return {pressed};
    return picked;
}

std::vector<Entry> entries(const std::vector<std::string>& ids, const LibraryReading& reading) {
    std::unordered_map<std::string, const LibraryItem*> items;
    // The map holds pointers to the items and not copies, and serves only the lookups of this
    // call.
    for (const auto& item : reading.manifest().items) items[item.id] = &item; // the later of two wins
    std::vector<Entry> out;
    for (const auto& id : ids)
        if (auto found = entry(id, items, reading)) out.push_back(std::move(*found));
    return out;
}

std::optional<Entry> entry(const std::string& id, const std::unordered_map<std::string, const LibraryItem*>& items,
                           const LibraryReading& reading) {
    auto found = items.find(id);
    if (found == items.end() || !found->second) return std::nullopt;
    const LibraryItem& item = *found->second;

    // The order is the order in which `dragImage` tries them: the ready-made small pictures first,
    // and an image's own full file last.
    std::vector<std::string> pictures;
    if (auto path = reading.gridThumbPath(item)) pictures.push_back(*path);
    if (auto path = reading.thumbPath(item)) pictures.push_back(*path);
    if (item.rare().previewImage)
        if (auto path = reading.thumbFilePath(*item.rare().previewImage)) pictures.push_back(*path);
    if (item.kind == "image") pictures.push_back(item.filePath(reading.root()));

    Entry out{item.id, item.title, std::nullopt, std::nullopt, std::move(pictures)};
    if (item.kind == "link") {
        const std::string address = trimmed(item.url.value_or(""));
        if (address.empty()) return std::nullopt;
        // Text such as "notes" parses as a relative address without a scheme, so it is turned
        // away. The trimmed text itself is kept as the link, not the parsed form.
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
        out.link = address;
        return out;
    }
    if (item.file.empty()) return std::nullopt;
    const std::string path = item.filePath(reading.root());
    if (!fileExists(path)) return std::nullopt;
    out.file = path;
    return out;
}

Pasteboard::Written pasteboardItem(const Entry& entry, const std::vector<std::string>& ids) {
    Pasteboard::Written item;
    if (entry.file) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(*entry.file));
        // Encoding keeps the address to plain characters; a space in a file name becomes %20.
        item.strings.emplace_back(std::string(Pasteboard::fileURLType), url.toString(QUrl::FullyEncoded).toStdString());
    } else if (entry.link) {
        item.strings.emplace_back(std::string(Pasteboard::urlType), *entry.link);
        item.strings.emplace_back(std::string(Pasteboard::stringType), *entry.link);
        if (!entry.title.empty()) item.strings.emplace_back(std::string(Pasteboard::urlNameType), entry.title);
    }
    // Each pasteboard item carries the full id list, so a board can read the whole drag from any
    // one of them.
    item.strings.emplace_back(std::string(Pasteboard::itemIdsType), idsJSON(ids));
    return item;
}

QPixmap dragImage(const Entry& entry) {
    const double scale = screenScale();
    for (const auto& path : entry.pictures)
        if (auto picture = thumbnail(path, scale)) return *picture;
    QFileIconProvider icons;
    // An entry without a file is a link, since `entry` gives out nothing that has neither.
    if (!entry.file) {
        const QIcon web = QIcon::fromTheme(QStringLiteral("text-html"));
        return iconPicture(web.isNull() ? icons.icon(QAbstractFileIconProvider::Network) : web, scale);
    }
    return iconPicture(icons.icon(QFileInfo(QString::fromStdString(*entry.file))), scale);
}

QSize dragImageSize(double width, double height, double cardWidth, double cardHeight) {
    // Written as a negated test so that a width or height that is not a number also gets the
    // fallback size.
    if (!(width > 0) || !(height > 0)) return QSize(int(kFallbackSide), int(kFallbackSide));
    // Under a 120 × 100 card the limit is 120, so 300 × 200 becomes 120 × 80. Under a 240 × 200
    // card it is 160, so 320 × 160 becomes 160 × 80. The cap of 1 keeps small pictures from being
    // enlarged.
    const double L = std::max(cardWidth, cardHeight);
    double scale;
    if (L < kMostSide)
        scale = std::min(L / std::max(width, height), 1.0);
    else
        scale = width > height ? std::min(kMostSide / width, 1.0) : std::min(kMostSide / height, 1.0);
    return QSize(int(std::lround(width * scale)), int(std::lround(height * scale)));
}

QPixmap seeThrough(const QPixmap& picture, bool desktopComposites) {
    if (picture.isNull()) return picture;
    // In the premultiplied form colour never exceeds alpha, so all four channels have to be halved
    // together: opaque red (255, 0, 0, 255) becomes (127, 0, 0, 127).
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without compositing the cleared pixels form a chequerboard: the odd columns of row 0, the
    // even columns of row 1, and so on.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (desktopComposites)
                row[x] = qRgba(qRed(row[x]) / 2, qGreen(row[x]) / 2, qBlue(row[x]) / 2, qAlpha(row[x]) / 2);
            else if ((x + y) % 2 == 1)
                row[x] = 0;
        }
    }
    QPixmap out = QPixmap::fromImage(std::move(image));
    // The ratio is carried over so that the picture keeps its size in points.
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}

// A negative hot spot of (-12, -20) lies outside the picture, which puts the picture's corner 12
// points right of the pointer and 20 below it.
QPoint pointerOnPicture(QPoint laidOut, bool desktopComposites) { return desktopComposites ? laidOut : -kBeside; }

void glideHomeIfRefused(Qt::DropAction action, const QPixmap& picture, QPoint hotSpot, QPoint letGo, QWidget* source,
                        QPointF startedAt) {
    if (action != Qt::IgnoreAction || !source) return;
    DragSlideBack::run(picture, hotSpot, letGo, source->mapToGlobal(startedAt.toPoint()));
}

// It returns a reference so that the function can be replaced. A replacement has to call
// `Source::ended` itself, because `begin` does not clear the flag.
std::function<void(const Drag&)>& performer() {
    static std::function<void(const Drag&)> perform = performWithQDrag;
    return perform;
}

bool begin(const std::vector<std::string>& ids, const LibraryReading& reading, QWidget* source, QPointF at,
           double cardWidth, double cardHeight) {
    std::vector<Entry> list = entries(ids, reading);
    if (list.empty()) {
        DropToasts::show("Couldn't drag that out", DropToasts::Tone::error, std::string("Got it"));
        return false;
    }
    Drag drag;
    drag.source = source;
    drag.pointer = at;
    drag.pile = list.size() > 1;
    // The ids are gathered before any pasteboard item is built, since each item carries them all.
    // Only items that can leave are listed.
    for (const auto& one : list) drag.ids.push_back(one.id);
    drag.items.reserve(list.size());
    std::vector<QSize> sizes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::size_t picture = 0;
        // Pictures and sizes grow together, even when an image is null, so one index serves both.
        // From the sixth item on, index 0 is reused and no further file is read.
        if (i < kDistinctPictures) {
            const QPixmap image = dragImage(list[i]);
            const QSizeF points = image.isNull() ? QSizeF() : image.deviceIndependentSize();
            drag.pictures.push_back(image);
            sizes.push_back(dragImageSize(points.width(), points.height(), cardWidth, cardHeight));
            picture = i;
        }
        const QSize size = sizes[picture];
        // The shifts run 0, 8, 16, 24, 32 and then stay at 32, so a large pile grows no wider.
        const double shift = double(std::min<std::size_t>(i, kDistinctPictures - 1)) * kFanStep;
        // Each frame is centred on the pointer and then shifted: for a pointer at (100, 100), a
        // 160 × 80 picture in third place starts at (36, 76).
        const QRectF frame(at.x() - size.width() / 2.0 + shift, at.y() - size.height() / 2.0 + shift, size.width(),
                           size.height());
        drag.items.push_back({pasteboardItem(list[i], drag.ids), frame, picture});
    }
    // This has to come before the call: the default performer returns only when the drag is over
    // and has cleared the flag by then.
    dragging = true;
    performer()(drag);
    return true;
}

} // namespace roza::DragOut
