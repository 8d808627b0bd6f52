/*
 * Translates between Qt's MIME data and items of typed strings, in both directions. Reading
 * happens in the constructor: addresses become items first, then a link's name and the texts join
 * the first item, and the type list is built last from the same results. Lookups search those
 * items, and only data() goes back to the borrowed QMimeData. Writing builds a fresh QMimeData and
 * passes it to putGeneral, which chooses between the named board and the desktop's clipboard; both
 * share one change counter.
 */
#include "desktop/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace roza {

namespace {

constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kMozUrl = "text/x-moz-url";
constexpr std::string_view kQtImage = "application/x-qt-image";

struct MimeEntry {
    std::string_view mime;
    std::string_view type;
};

// The one table; text/uri-list and text/x-moz-url are read apart (they give items, not one type).
constexpr MimeEntry kTable[] = {
    {"text/html", Pasteboard::htmlType},  {"text/plain", Pasteboard::stringType},
    {"image/png", Pasteboard::pngType},   {"image/jpeg", Pasteboard::jpegType},
    {"image/tiff", Pasteboard::tiffType}, {Pasteboard::kItemIdsMime, Pasteboard::itemIdsType},
};

std::string toUtf8(const QString& text) { return text.toStdString(); }

// Firefox writes text/x-moz-url in UTF-16; other programs in UTF-8.
QString decodeMozUrl(const QByteArray& bytes) {
    // A zero byte or the mark FF FE tells UTF-16: the letter h is 68 00 there in little-endian
    // order, but a single 68 in UTF-8. The size test comes first because the mark check indexes
    // two bytes. Halving the size drops an odd last byte, so 7 bytes give 3 units.
    if (bytes.size() >= 2 && (bytes.contains('\0') || (uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
            .remove(QChar(0xFEFF));
    return QString::fromUtf8(bytes);
}

void addType(std::vector<std::string>& types, std::string_view type) {
    if (std::find(types.begin(), types.end(), type) == types.end()) types.emplace_back(type);
}

} // namespace

std::string Pasteboard::mimeFor(std::string_view type) {
    for (const auto& entry : kTable)
        if (entry.type == type) return std::string(entry.mime);
    return std::string(type);
}

std::string Pasteboard::typeFor(std::string_view mime) {
    for (const auto& entry : kTable)
        if (entry.mime == mime) return std::string(entry.type);
    // A parameter after the name still means plain text, as in text/plain;charset=utf-8; the table
    // matches whole names only.
    if (mime.starts_with("text/plain;")) return std::string(stringType);
    // Listed as PNG because data() encodes such an image to PNG on request.
    if (mime == kQtImage) return std::string(pngType);
    return std::string(mime);
}

Pasteboard::Pasteboard(const QMimeData* data) : data_(data) {
    if (!data) return;
    // The addresses of text/uri-list, one item each.
    std::vector<std::pair<std::string, bool>> addresses; // text, is a file address
    if (data->hasFormat(QString::fromLatin1(kUriList.data(), kUriList.size()))) {
        const QString list = QString::fromUtf8(data->data(QString::fromLatin1(kUriList.data(), kUriList.size())));
        for (const QString& line : list.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
            const QString entry = line.trimmed();
            // In this format a line starting with # is a comment, not an address.
            if (entry.isEmpty() || entry.startsWith('#')) continue;
            addresses.emplace_back(toUtf8(entry), QUrl(entry).isLocalFile());
        }
    }
    std::optional<std::pair<std::string, std::optional<std::string>>> mozUrl;
    if (data->hasFormat(QString::fromLatin1(kMozUrl.data(), kMozUrl.size()))) {
        // Empty parts are kept so that the address stays at index 0: text that starts with a line
        // break yields no link at all. An address followed by a break and nothing more gives a
        // link without a name.
        const QStringList lines = decodeMozUrl(data->data(QString::fromLatin1(kMozUrl.data(), kMozUrl.size())))
                                      .split(QRegularExpression(QStringLiteral("[\r\n]+")));
        if (!lines.isEmpty() && !lines[0].trimmed().isEmpty()) {
            std::optional<std::string> name;
            if (lines.size() > 1 && !lines[1].isEmpty()) name = toUtf8(lines[1]);
            mozUrl.emplace(toUtf8(lines[0]), name);
        }
    }

    for (const auto& [address, isFile] : addresses)
        items_.push_back(Item{{{std::string(isFile ? fileURLType : urlType), address}}});
    // Must run before the texts are added, since it takes an empty items_ to mean no addresses;
    // that test also guards addresses.front(). With one file in the list, the link goes in ahead
    // of it and makes two items. With a web address first, no item is added and only the name
    // joins it.
    if (mozUrl) {
        // The link of a browser drag: it names the same address as the list's first entry, if any.
        if (items_.empty() || addresses.front().second)
            items_.insert(items_.begin(), Item{{{std::string(urlType), mozUrl->first}}});
        if (mozUrl->second) items_.front().strings.emplace_back(std::string(urlNameType), *mozUrl->second);
    }
    // The texts belong to the data as a whole, so they go to the first item: three addresses plus
    // HTML give three items, with the HTML on item 0.
    const auto onFirst = [this](std::string_view type, std::string text) {
        if (items_.empty()) items_.emplace_back();
        items_.front().strings.emplace_back(std::string(type), std::move(text));
    };
    if (data->hasHtml()) onFirst(htmlType, toUtf8(data->html()));
    if (data->hasText()) onFirst(stringType, toUtf8(data->text()));

    for (const QString& format : data->formats()) {
        const std::string mime = format.toStdString();
        if (mime == kUriList) {
            // Three files add one identifier, since addType keeps the first of equal types and its
            // place in the order.
            for (const auto& [address, isFile] : addresses) addType(types_, isFile ? fileURLType : urlType);
        } else if (mime == kMozUrl) {
            // The format alone is not enough: without a usable address in it, neither type is
            // listed.
            if (mozUrl) addType(types_, urlType);
            if (mozUrl && mozUrl->second) addType(types_, urlNameType);
        } else {
            addType(types_, typeFor(mime));
        }
    }
}

namespace {

struct NamedBoard {
    std::string name;
    std::unique_ptr<QMimeData> data = std::make_unique<QMimeData>();
};

// Null until useNamedBoard makes one; its presence is what turns general() and putGeneral away
// from the clipboard.
std::unique_ptr<NamedBoard>& namedBoard() {
    static std::unique_ptr<NamedBoard> board;
    return board;
}

} // namespace

void Pasteboard::useNamedBoard(const std::string& name) {
    // A second call only renames the board and keeps the data on it.
    if (!namedBoard()) namedBoard() = std::make_unique<NamedBoard>();
    namedBoard()->name = name;
}

namespace {

std::uint64_t& changes() {
    static std::uint64_t count = 0;
    return count;
}

// Counting starts with the first look at the count: a write before it needs no counting.
void watchClipboard() {
    static bool watching = false;
    if (watching) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // Set only once a clipboard was found, so that a call made too early leaves the next one free
    // to try again.
    watching = true;
    QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) ++changes();
    });
}

} // namespace

std::uint64_t Pasteboard::changeCount() {
    watchClipboard();
    return changes();
}

namespace {

// Empties the general pasteboard and puts the data on it; whether there was one to write to.
bool putGeneral(std::unique_ptr<QMimeData> data) {
    if (namedBoard()) {
        // Frees the data of the previous write, so a Pasteboard taken from general() before this
        // must not be asked for data() again. No clipboard signal announces this write, hence the
        // count by hand.
        namedBoard()->data = std::move(data);
        ++changes();
        return true;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->clear();
    // The clipboard takes ownership, hence release(); on the early return above, the data is freed
    // with its pointer.
    clipboard->setMimeData(data.release());
    return true;
}

} // namespace

void Pasteboard::writeGeneral(const std::vector<Written>& items) { putGeneral(mimeData(items)); }

void Pasteboard::writeGeneralText(const std::string& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(text));
    putGeneral(std::move(data));
}

Pasteboard Pasteboard::general() {
    if (namedBoard()) return Pasteboard(namedBoard()->data.get());
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return Pasteboard(clipboard ? clipboard->mimeData() : nullptr);
}

void Pasteboard::writeGeneralURLs(const std::vector<std::string>& urls) {
    QList<QUrl> list;
    QStringList lines;
    for (const auto& text : urls) {
        const QUrl url(QString::fromStdString(text));
        list.push_back(url);
        // The text form of a file is its plain path, that of any other address the address itself.
        lines.push_back(url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    data->setText(lines.join(QChar('\n')));
    putGeneral(std::move(data));
}

bool Pasteboard::hasType(std::string_view type) const {
    return std::find(types_.begin(), types_.end(), type) != types_.end();
}

std::optional<std::string> Pasteboard::itemString(std::size_t item, std::string_view type) const {
    if (item >= items_.size()) return std::nullopt;
    for (const auto& [name, text] : items_[item].strings)
        if (name == type) return text;
    return std::nullopt;
}

std::optional<std::string> Pasteboard::string(std::string_view type) const {
    for (std::size_t item = 0; item < items_.size(); ++item)
        if (auto text = itemString(item, type)) return text;
    return std::nullopt;
}

std::optional<std::string> Pasteboard::data(std::string_view type) const {
    // Strings come first because the address types have no entry in kTable: mimeFor would hand
    // back their own identifiers, not the format they were read from.
    if (auto text = string(type)) return text;
    if (!data_) return std::nullopt;
    const QString mime = QString::fromStdString(mimeFor(type));
    if (data_->hasFormat(mime)) {
        const QByteArray bytes = data_->data(mime);
        // The explicit size keeps zero bytes, which picture data usually contains.
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }
    // A picture Qt holds only as an image of its own travels as PNG.
    if (type == pngType && data_->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data_->imageData());
        if (image.isNull()) return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return std::nullopt;
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::Written::string(std::string_view type) const {
    for (const auto& [name, text] : strings)
        if (name == type) return text;
    return std::nullopt;
}

// Two addresses A (named N) and B (unnamed) give two lines of text/uri-list and the four link
// lines A, N, B, B. The constructor reads back only the first pair of those, so B returns as an
// address without a name.
std::unique_ptr<QMimeData> Pasteboard::mimeData(const std::vector<Written>& items) {
    auto data = std::make_unique<QMimeData>();
    QByteArray uriList;
    QStringList mozUrl;
    bool anyName = false;
    QStringList texts;
    std::vector<std::string> written;
    for (const Written& item : items) {
        const auto file = item.string(fileURLType);
        const auto url = item.string(urlType);
        if (file) uriList += QByteArray::fromStdString(*file) + "\r\n";
        if (url) {
            uriList += QByteArray::fromStdString(*url) + "\r\n";
            const auto name = item.string(urlNameType);
            anyName = anyName || name.has_value();
            // An address without a name is named by itself, as browsers write them.
            mozUrl << QString::fromStdString(*url) << QString::fromStdString(name ? *name : *url);
        }
        for (const auto& [type, text] : item.strings) {
            if (type == fileURLType || type == urlType || type == urlNameType) continue;
            if (type == stringType) {
                texts << QString::fromStdString(text);
                continue;
            }
            // Other types cannot be joined as texts can, so the first item's value is kept and
            // later ones are dropped.
            if (std::find(written.begin(), written.end(), type) != written.end()) continue;
            written.push_back(type);
            data->setData(QString::fromStdString(mimeFor(type)), QByteArray::fromStdString(text));
        }
    }
    if (!uriList.isEmpty()) data->setData(QString::fromLatin1(kUriList.data(), kUriList.size()), uriList);
    // With no name at all, the link lines would only repeat the addresses, so the format is left
    // out.
    if (anyName)
        data->setData(QString::fromLatin1(kMozUrl.data(), kMozUrl.size()), mozUrl.join(QLatin1Char('\n')).toUtf8());
    if (!texts.isEmpty()) data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

} // namespace roza
