/*
 * Reads a pasteboard once into plain fields (types, item ids, file paths, addresses, HTML and
 * text) and answers questions about the drag from those fields alone. DropRead::fromPasteboard
 * fills them; origin then decides whose drag it is, worthOffering and hasSomethingToSave judge
 * whether a drop could give anything, and nothingMessage picks the words when it gave nothing.
 * DropSnapshot wraps such a read and, unless the drag carries files, adds the current shared drag
 * offer and a temporary file holding the dragged picture's bytes. The questions change nothing, so
 * they can be asked in any order once the read is filled.
 */
#include "UI/Drag/DropRead.h"

#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "bridge/DragOffers.h"
#include "library/ItemIds.h"
#include "platform/Places.h"

#include <QUrl>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace roza {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

// All or nothing: a single entry that is not a string voids the whole list. An empty array gives
// an empty list rather than none, and origin treats the two alike.
std::optional<std::vector<std::string>> decodeIds(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    const auto value = JSONValue::decode(*data);
    const auto* array = value ? value->arrayValue() : nullptr;
    if (!array) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& entry : *array) {
        const std::string* id = entry.stringValue();
        if (!id) return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

} // namespace

// Blankness is judged on a trimmed copy; the text itself is returned with its surrounding white
// space intact.
std::optional<std::string> DropRead::nonBlank(std::optional<std::string> text) {
    if (!text || trimmed(*text).empty()) return std::nullopt;
    return text;
}

bool DropRead::isWebOrPictureAddress(std::string_view text) {
    return startsWithAny(trimmed(text), {"http://", "https://", "data:image/"});
}

// Line breaks are kept, since only spaces and tabs are stripped. Once a first character is found a
// last one must exist, so the length cannot underflow.
std::string DropRead::trimmedOfSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Splits on UTF-8 bytes without decoding. Empty pieces are dropped, so "\r\n" acts as a single
// break and blank lines vanish.
std::vector<std::string> DropRead::lines(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    const auto cut = [&] {
        if (!piece.empty()) pieces.push_back(std::move(piece));
        piece.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and then a byte such as 0xC2 would be negative and never equal
        // the constants below.
        const unsigned char c = text[i];
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            cut();
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(); // next line
            // Steps over the second byte of the pair; the loop's own increment takes the first.
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(); // line and paragraph separators
            i += 2;
        } else {
            piece.push_back(char(c));
        }
    }
    cut();
    return pieces;
}

DropRead DropRead::fromPasteboard(const Pasteboard& pasteboard) {
    DropRead read;
    read.types = pasteboard.types();
    read.rozaIds = decodeIds(pasteboard.data(itemIdsType));
    // No Linux pasteboard carries the older property-list file list: files come as file addresses.
    for (std::size_t item = 0; item < pasteboard.itemCount(); ++item) {
        const auto address = pasteboard.itemString(item, Pasteboard::fileURLType);
        if (!address) continue;
        const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) read.paths.push_back(url.toLocalFile().toStdString());
    }
    read.url = nonBlank(pasteboard.string(Pasteboard::urlType));
    read.urlName = nonBlank(pasteboard.string(urlNameType));
    read.html = nonBlank(pasteboard.string(Pasteboard::htmlType));
    read.text = nonBlank(pasteboard.string(Pasteboard::stringType));
    for (std::size_t item = 0; item < pasteboard.itemCount(); ++item) {
        const auto address = pasteboard.itemString(item, Pasteboard::urlType);
        // Every item is asked, in order, and an address already held is not added again.
        if (address && !trimmed(*address).empty() && !contains(read.uris, *address)) read.uris.push_back(*address);
    }
    // Text stands in only when no item gave an address. Lines starting with "#" are comments in
    // the uri-list format. The other lines go in whether or not they are addresses, so readers of
    // uris must test the prefix themselves.
    if (read.uris.empty() && read.text)
        for (const auto& line : lines(*read.text)) {
            std::string piece = trimmedOfSpaces(line);
            if (!piece.empty() && piece.front() != '#') read.uris.push_back(std::move(piece));
        }
    return read;
}

// The order of the tests is the rule: the app's own items and boards come before files, and files
// before other outside content. An empty id list falls through to the later tests.
DropRead::Origin DropRead::origin() const {
    if (rozaIds && !rozaIds->empty()) return Items{*rozaIds};
    // Both text prefixes are 11 characters long, which is what each substr skips.
    if (text && text->starts_with("roza-board:")) return Board{text->substr(11)};
    if (text && text->starts_with("roza-items:")) {
        std::vector<std::string> ids;
        for (auto piece : splitNonEmpty(std::string_view(*text).substr(11), '\n')) ids.emplace_back(piece);
        return Items{std::move(ids)};
    }
    if (!paths.empty()) return Files{paths};
    if (hasContent()) return Outside{};
    return Nothing{};
}

// An announced type is enough here, even if its data could not be read. Plain text counts only
// through uris, when one of them is a web or picture address.
bool DropRead::hasContent() const {
    if (!paths.empty()) return true;
    for (auto type : {Pasteboard::fileURLType, Pasteboard::urlType, Pasteboard::htmlType})
        if (contains(types, type)) return true;
    if (contains(types, "text/uri-list")) return true;
    if (url || html) return true;
    return std::any_of(uris.begin(), uris.end(), [](const std::string& uri) { return isWebOrPictureAddress(uri); });
}

bool DropRead::fromDesignApp() const {
    return std::any_of(types.begin(), types.end(), [](const std::string& type) {
        const std::string lower = fullLowercased(type);
        return lower.find("figma") != std::string::npos || lower.find("sketch") != std::string::npos ||
               lower.find("com.adobe") != std::string::npos;
    });
}

// An address is looked for before the design app test, so a link dragged from such an app still
// counts, while its HTML alone does not.
bool DropRead::hasSomethingToSave() const {
    if (!paths.empty()) return true;
    bool address = url && isWebOrPictureAddress(*url);
    if (!address && text) {
        const auto pieces = lines(*text);
        address = std::any_of(pieces.begin(), pieces.end(),
                              [](const std::string& line) { return isWebOrPictureAddress(line); });
    }
    if (address) return true;
    if (fromDesignApp()) return false;
    return html && (html->find("<img") != std::string::npos || html->find("http://") != std::string::npos ||
                    html->find("https://") != std::string::npos);
}

bool DropRead::worthOffering() const {
    // Items and boards of the app itself are moved about, not saved anew, so they are ruled out
    // first.
    const Origin what = origin();
    if (std::holds_alternative<Items>(what) || std::holds_alternative<Board>(what)) return false;
    // This must precede the picture types: a design app's drag that merely carries a picture is
    // offered only if it also has files or an address.
    if (fromDesignApp()) return hasSomethingToSave();
    if (contains(types, Pasteboard::tiffType) || contains(types, Pasteboard::pngType) || contains(types, jpegType))
        return true;
    // For other drags any HTML or text that is not blank will do, a looser test than
    // hasSomethingToSave.
    return hasSomethingToSave() || html || text;
}

std::string DropRead::nothingMessage() const {
    static const std::string video = "Paste the page link to save that video";
    static const std::string picture = "Couldn't get that picture";
    // A "blob:" address has meaning only inside the page that made it, so it cannot be fetched. It
    // is tested before "data:" and decides the answer if both occur.
    if (std::any_of(uris.begin(), uris.end(), [](const std::string& uri) { return uri.starts_with("blob:"); }))
        return video;
    if (html) {
        // A word boundary, "src=", a quotation mark and "blob:", in any letter case.
        const std::string lower = fullLowercased(*html);
        // Each search resumes one character after the last hit, so an ordinary src earlier in the
        // HTML does not hide a later blob. "data-src=" passes the boundary test because of its
        // hyphen; "mysrc=" does not.
        for (std::size_t at = lower.find("src="); at != std::string::npos; at = lower.find("src=", at + 1)) {
            const bool boundary =
                at == 0 || !(std::isalnum(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '_');
            // The size check comes first so that the index at + 4, the quotation mark's place, is
            // within the text.
            if (boundary && at + 5 <= lower.size() && (lower[at + 4] == '"' || lower[at + 4] == '\'') &&
                std::string_view(lower).substr(at + 5).starts_with("blob:"))
                return video;
        }
    }
    if (std::any_of(uris.begin(), uris.end(), [](const std::string& uri) { return uri.starts_with("data:"); }))
        return picture;
    if (html && !html->empty()) return picture;
    // Types that are empty or start with "dyn." do not count, so a drag with nothing else gets the
    // last message.
    if (std::any_of(types.begin(), types.end(),
                    [](const std::string& type) { return !type.empty() && !type.starts_with("dyn."); }))
        return "Nothing to save in that drag";
    return "Nothing to save. Try with Roza Capture on.";
}

// --- snapshots --------------------------------------------------------------------------------------------

std::optional<std::string> DropSnapshot::saveDraggedImage(const Pasteboard& pasteboard) {
    // This is the order of preference: the first kind with bytes is written and the rest are not
    // looked at.
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {Pasteboard::tiffType, "tiff"}, {Pasteboard::pngType, "png"}, {Pasteboard::jpegType, "jpg"}};
    for (const auto& [type, extension] : kinds) {
        const auto bytes = pasteboard.data(type);
        if (!bytes || bytes->empty()) continue;
        try {
            // A fresh id in the folder's name keeps drags apart although the file name is fixed.
            const fs::path folder = Places::temporary() / ("roza-drag-" + newItemId());
            fs::create_directories(folder);
            const fs::path file = folder / ("dragged-image." + std::string(extension));
            writeReplacing(file, *bytes);
            return file.string();
        } catch (const std::exception&) {
            // A failed write ends the attempt without trying the next kind; the drop goes on
            // without a picture file.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

DropSnapshot DropSnapshot::fromPasteboard(const Pasteboard& pasteboard) {
    DropSnapshot snapshot;
    snapshot.read = DropRead::fromPasteboard(pasteboard);
    // Files settle the drop by themselves, so no offer is asked for and no temporary picture is
    // written.
    if (!snapshot.read.paths.empty()) return snapshot;
    if (auto offer = DragOffers::shared().currentOffer())
        snapshot.offer = DropOffer{std::move(offer->urls), std::move(offer->html), std::move(offer->source)};
    snapshot.imagePath = saveDraggedImage(pasteboard);
    return snapshot;
}

DropSnapshot DropSnapshot::ofFiles(std::vector<std::string> paths) {
    DropSnapshot snapshot;
    snapshot.read.paths = std::move(paths);
    return snapshot;
}

} // namespace roza
